// What every compiled copy of the parser's pass (parser_engine.hpp) shares:
// the words of markup, the one way a record is stored, and the rare paths,
// which live in parser.cpp and are compiled once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "document/node_table.hpp"
#include "memory/faults_ahead.hpp"

namespace tarnwick {

namespace markup {
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
// Only these two spellings begin a declaration whose brackets are counted.
constexpr std::string_view kDoctypeOpen = "<!DOCTYPE";
constexpr std::string_view kDoctypeOpenLower = "<!doctype";
constexpr std::string_view kProcessingInstructionClose = "?>";
// The "<" and the byte after it, which says what the markup is.
constexpr std::size_t kLeadLength = std::string_view("</").size();
}  // namespace markup

// Stores a whole record at once, built in four words: no field is stored
// narrow and read back wide. firstChild starts at 0, and so does nextSibling
// unless the caller knows it already (an attribute followed by another); they
// are set when a child or a next sibling is met.
inline void storeRecord(NodeRecord* at, const char* name, std::uint32_t nameLength, NodeIndex nextSibling,
                        NodeIndex firstAttribute, std::uint32_t valueOffset, std::uint16_t valueLength, NodeKind kind,
                        std::uint8_t flags) {
    static_assert(offsetof(NodeRecord, name) == 0 && offsetof(NodeRecord, nameLength) == 8 &&
                      offsetof(NodeRecord, firstChild) == 12 && offsetof(NodeRecord, nextSibling) == 16 &&
                      offsetof(NodeRecord, firstAttribute) == 20 && offsetof(NodeRecord, valueOffset) == 24 &&
                      offsetof(NodeRecord, valueLength) == 28 && offsetof(NodeRecord, kind) == 30 &&
                      offsetof(NodeRecord, flags) == 31,
                  "the words below follow the record's layout");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a field's lowest byte comes first");
    const std::uint64_t words[4] = {
        reinterpret_cast<std::uintptr_t>(name),
        nameLength,                           // firstChild above it
        nextSibling | std::uint64_t{firstAttribute} << 32,
        valueOffset | std::uint64_t{valueLength} << 32 | std::uint64_t{static_cast<std::uint8_t>(kind)} << 48 |
            std::uint64_t{flags} << 56,
    };
    // One store per word, straight from the register that built it.
    auto* bytes = reinterpret_cast<char*>(at);
    for (std::size_t i = 0; i < 4; ++i)
        std::memcpy(bytes + i * sizeof(std::uint64_t), &words[i], sizeof(std::uint64_t));
}

// Just past the last byte of the text equal to byte, or begin when there is none.
inline const char* pastLastOf(const char* begin, const char* end, char byte) {
    const void* at = begin == end ? nullptr : memrchr(begin, byte, static_cast<std::size_t>(end - begin));
    return at != nullptr ? static_cast<const char*>(at) + 1 : begin;
}

// The null record and the document record, which every table has. Out of
// line: stored in the pass, their words took a vector store whose
// alignment cost the pass a register for all its length.
void storeFirstRecords(NodeTable& table);

// Room for at least one record more than used; std::bad_alloc when there is none.
void growNodeTable(NodeTable& table, std::size_t used);

// Adds a value too long for a record's 16-bit length to the side table and
// returns the index that the record's valueOffset holds instead.
std::uint32_t addLongValue(NodeTable& table, std::uint32_t offset, std::size_t length);

// The pass compiled for AVX2 (parser_avx2.cpp); run only where the processor has it.
void runParsePassAvx2(const char* text, std::size_t length, NodeTable& table, FaultsAhead& faults);

// The pass tells the helper that backs the table's pages how far it has
// written once every this many records: often enough to keep the helper
// close, rarely enough to cost nothing.
constexpr NodeIndex kRecordsPerProgressReport = NodeIndex{1} << 12;

}  // namespace tarnwick
