// The parsed form of one document: a flat array of 32-byte records linked by
// 32-bit indices, plus one buffer holding the copies of the text runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "memory/node_memory.hpp"

namespace tarnwick {

// Index 0 means "no node" in every link field; index 1 is the document record.
// Ascending index is document order.
using NodeIndex = std::uint32_t;

constexpr NodeIndex kNoNode = 0;
constexpr NodeIndex kDocumentNode = 1;

enum class NodeKind : std::uint8_t {
    Document = 0,  // records 0 and 1 only
    Element = 1,
    Text = 2,
    Comment = 3,
    CData = 4,
    ProcessingInstruction = 5,
    Attribute = 6,
};

namespace record_flags {
// The value is longer than a 16-bit length can say: valueOffset is then an
// index into NodeTable::longValues, which holds the real offset and length.
constexpr std::uint8_t valueIsLong = 1;
}  // namespace record_flags

struct NodeRecord {
    const char* name;  // element or attribute name in the source; null for other records
    std::uint32_t nameLength;
    NodeIndex firstChild;
    NodeIndex nextSibling;  // for an attribute: the next attribute of its element
    NodeIndex firstAttribute;
    std::uint32_t valueOffset;  // from the start of the source
    std::uint16_t valueLength;
    NodeKind kind;
    std::uint8_t flags;
};
static_assert(sizeof(NodeRecord) == 32, "a node costs one 32-byte record");

// A value of more than 65535 bytes: rare, so kept beside the records.
struct LongValue {
    std::uint32_t offset;
    std::uint32_t length;
};

// Sources of this size or more cannot be indexed by the 32-bit offsets.
constexpr std::uint64_t kMaxSourceLength = std::uint64_t{1} << 32;

class NodeTable {
public:
    NodeTable() = default;
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;
    NodeTable(NodeTable&& other) noexcept;
    NodeTable& operator=(NodeTable&& other) noexcept;

    NodeRecord* nodes = nullptr;  // capacity records, owned through memory
    std::size_t count = 0;
    std::size_t capacity = 0;
    const char* source = nullptr;  // borrowed from the owning document
    std::size_t sourceLength = 0;  // bytes at source; readers may read any of them
    NodeIndex root = 0;
    std::vector<LongValue> longValues;
    // Parent of every record, filled while parsing (capacity entries beside
    // nodes). 0 for records 0 and 1 and for attributes, which are not on any
    // child list.
    NodeIndex* parents = nullptr;

    const NodeRecord& operator[](NodeIndex index) const { return nodes[index]; }

    // Room for at least records records, those in use kept; false when it
    // cannot be had, and the table is then unchanged.
    bool reserve(std::size_t records) noexcept;

    // Room for at least records records in the memory the thread kept from an
    // earlier table, taken as it is; false, and the table unchanged, when
    // that memory is missing or smaller. Only for an empty table.
    bool reserveInKept(std::size_t records) noexcept;

    // Gives back the room beyond the records in use.
    void trim() noexcept;

    // The arrays' memory, for a helper that backs their pages ahead of the parser.
    const NodeMemory& memory() const noexcept { return memory_; }

private:
    void adopt() noexcept;

    NodeMemory memory_{sizeof(NodeRecord), sizeof(NodeIndex)};
};

// The one rule by which every reader finds the value bytes of a record.
inline std::string_view nodeValue(const NodeTable& table, NodeIndex index) {
    const NodeRecord& record = table.nodes[index];
    std::uint32_t offset = record.valueOffset;
    std::size_t length = record.valueLength;
    if (record.flags & record_flags::valueIsLong) {
        const LongValue& value = table.longValues[offset];
        offset = value.offset;
        length = value.length;
    }
    if (length == 0) return {};
    return {table.source + offset, length};
}

inline std::string_view nodeName(const NodeTable& table, NodeIndex index) {
    const NodeRecord& record = table.nodes[index];
    if (record.nameLength == 0) return {};
    return {record.name, record.nameLength};
}

// The value of the first attribute of the node with exactly that name, or
// empty when there is none: a missing and an empty attribute read the same.
inline std::string_view attributeValue(const NodeTable& table, NodeIndex node, std::string_view name) {
    for (NodeIndex a = table.nodes[node].firstAttribute; a != kNoNode; a = table.nodes[a].nextSibling) {
        if (nodeName(table, a) == name) return nodeValue(table, a);
    }
    return {};
}

inline NodeIndex parentOf(const NodeTable& table, NodeIndex index) { return table.parents[index]; }

// Text records and CDATA sections both stand for character data.
inline bool isCharacterData(NodeKind kind) { return kind == NodeKind::Text || kind == NodeKind::CData; }

// A node's descendants (and their attributes) occupy the indices directly
// after it, up to the returned index, exclusive: records are appended in
// document order and a subtree is complete before its next sibling starts.
NodeIndex subtreeEnd(const NodeTable& table, NodeIndex index);

// Records of kind Element among all records; counted anew on every call.
std::size_t countElements(const NodeTable& table);

}  // namespace tarnwick
