#include "writer/serializer.hpp"

#include "memory/allocation.hpp"
#include "text/simd_level.hpp"
#include "text/vector_kinds.hpp"
#include "writer/shared_writing.hpp"
#include "writer/writer_engine.hpp"
#include "writer/writer_support.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The text leaves the kept buffer in one copy, into a string of exactly its
// size; a large one is advised to use huge pages, so that its first writes
// cost a few faults instead of one per 4 KiB page.
std::string copied(const OutputBuffer& out) {
    const std::string_view text = out.text();
    std::string result;
    result.reserve(text.size());
    adviseHugePages(result.data(), result.capacity());
    result.append(text);
    return result;
}

// Where a record's text starts in the source: its name, or its value.
const char* sourcePosition(const NodeTable& table, NodeIndex index) {
    const NodeRecord& record = table.nodes[index];
    if (record.name != nullptr) return record.name;
    return nodeValue(table, index).data();
}

// The stretch of source from record first's start tag or text to record
// end (the end of the source past the last record). Null positions (an empty
// value) give no estimate.
std::size_t sourceBytesBetween(const NodeTable& table, NodeIndex first, NodeIndex end) {
    const char* const from = sourcePosition(table, first);
    const char* const to = end < table.count ? sourcePosition(table, end) : table.source + table.sourceLength;
    if (from == nullptr || to == nullptr || to < from) return 0;
    return static_cast<std::size_t>(to - from) + 1;  // a start tag's '<' lies before its name
}

}  // namespace

std::size_t expectedElementBytes(const NodeTable& table, NodeIndex index) {
    if (table.nodes[index].kind != NodeKind::Element) return 0;
    return sourceBytesBetween(table, index, subtreeEnd(table, index));
}

std::size_t expectedDocumentBytes(const NodeTable& table) { return kDeclaration.size() + 1 + table.sourceLength; }

std::size_t expectedRangeBytes(const NodeTable& table, NodeIndex start, NodeIndex stopAt) {
    if (start >= table.count) return 0;
    return sourceBytesBetween(table, start, stopAt != kNoNode ? stopAt : subtreeEnd(table, parentOf(table, start)));
}

void writeRangeOf(const NodeTable& table, NodeIndex start, NodeIndex stopAt, bool pretty, std::int32_t startLevel,
                  OutputBuffer& out) {
    switch (simdLevel()) {
#if defined(__x86_64__)
        case SimdLevel::Avx2: writeRangeAvx2(table, start, stopAt, pretty, startLevel, out); break;
        case SimdLevel::Sse2: writeRange<Sse2Bytes>(table, start, stopAt, pretty, startLevel, out); break;
#endif
        default: writeRange<SwarBytes>(table, start, stopAt, pretty, startLevel, out); break;
    }
}

void Serializer::writeNode(const NodeTable& table, NodeIndex index, OutputBuffer& out) const {
    // A large element's text is shared among threads where it can be.
    if (writeShared(table, index, options_.pretty, out)) return;
    switch (simdLevel()) {
#if defined(__x86_64__)
        case SimdLevel::Avx2: writeSubtreeAvx2(table, index, options_.pretty, out); break;
        case SimdLevel::Sse2: writeSubtree<Sse2Bytes>(table, index, options_.pretty, out); break;
#endif
        default: writeSubtree<SwarBytes>(table, index, options_.pretty, out); break;
    }
}

void writeDocument(const NodeTable& table, bool pretty, OutputBuffer& out) {
    const Serializer serializer(SerializeOptions{pretty});
    // The source is about as long as the output of the document it holds.
    out.expect(out.text().size() + expectedDocumentBytes(table));
    out.append(kDeclaration);
    if (pretty) out.append("\n");
    if (table.root != kNoNode && table.root < table.count) serializer.writeNode(table, table.root, out);
}

std::string serializeDocument(const NodeTable& table, bool pretty) {
    OutputBuffer out;
    writeDocument(table, pretty, out);
    return copied(out);
}

void writeElement(const NodeTable& table, NodeIndex index, bool pretty, OutputBuffer& out) {
    out.expect(out.text().size() + expectedElementBytes(table, index));
    Serializer(SerializeOptions{pretty}).writeNode(table, index, out);
}

std::string serializeElement(const NodeTable& table, NodeIndex index, bool pretty) {
    OutputBuffer out;
    writeElement(table, index, pretty, out);
    return copied(out);
}

}  // namespace tarnwick
