#include "document/parser.hpp"

#include <new>

#include "document/parser_engine.hpp"
#include "document/parser_support.hpp"
#include "text/simd_level.hpp"
#include "text/vector_kinds.hpp"

namespace tarnwick {

namespace {

// When the worst case cannot be reserved, the table starts with room for one
// record per this many bytes, about what markup-dense documents need, and
// grows by doubling.
constexpr std::size_t kBytesPerRecordGuess = 35;
// Records that any table has: the null record and the document record.
constexpr std::size_t kReservedRecords = 2;
// The smallest table that the guess starts with, so that short texts rich in
// markup need not grow at once.
constexpr std::size_t kLeastRecords = 64;

// A text expected to make fewer records than this starts in the memory its
// thread kept, when that has room for twice the expected records.
constexpr std::size_t kKeptFirstRecords = FaultsAhead::kExpectedHelpedElements;

void reserveForText(NodeTable& table, std::size_t length) {
    // A text too short to need the page helpers usually fits in the memory
    // kept from the thread's last table. Starting there, and growing in the
    // rare case that it does not fit, saves moving that memory into a
    // worst-case reservation: five system calls, a sixth of such a parse.
    // Texts whose worst case is small enough for the heap stay there.
    const std::size_t expected = length / kBytesPerRecordGuess;
    const bool mappedAnyway = (length + kReservedRecords) * sizeof(NodeRecord) >= NodeMemory::kMappedRecordBytes;
    if (expected < kKeptFirstRecords && mappedAnyway && table.reserveInKept(2 * expected + kLeastRecords)) return;
    // Every record but the two reserved ones owns at least one byte of the
    // text, so length + 2 records always suffice. Reserving them up front
    // costs address space only (untouched pages are never backed) and keeps
    // the array from moving while it is written. A text too large for such a
    // reservation starts smaller and grows by doubling.
    if (table.reserve(length + kReservedRecords)) return;
    if (!table.reserve(length / kBytesPerRecordGuess + kLeastRecords)) throw std::bad_alloc();
}

}  // namespace

void storeFirstRecords(NodeTable& table) {
    storeRecord(table.nodes + kNoNode, nullptr, 0, kNoNode, kNoNode, 0, 0, NodeKind::Document, 0);
    storeRecord(table.nodes + kDocumentNode, nullptr, 0, kNoNode, kNoNode, 0, 0, NodeKind::Document, 0);
    table.parents[kNoNode] = table.parents[kDocumentNode] = kNoNode;
}

void growNodeTable(NodeTable& table, std::size_t used) {
    if (!table.reserve(used * 2)) throw std::bad_alloc();
}

std::uint32_t addLongValue(NodeTable& table, std::uint32_t offset, std::size_t length) {
    table.longValues.push_back(LongValue{offset, static_cast<std::uint32_t>(length)});
    return static_cast<std::uint32_t>(table.longValues.size() - 1);
}

NodeTable buildNodeTable(const char* text, std::size_t length) {
    NodeTable table;
    table.source = text;
    table.sourceLength = length;
    reserveForText(table, length);
    FaultsAhead faults(table.memory().recordsToBack(), table.memory().parentsToBack(), length / kBytesPerRecordGuess);
    switch (simdLevel()) {
#if defined(__x86_64__)
        case SimdLevel::Avx2: runParsePassAvx2(text, length, table, faults); break;
        case SimdLevel::Sse2: runParsePass<Sse2Bytes>(text, length, table, faults); break;
#endif
        default: runParsePass<SwarBytes>(text, length, table, faults); break;
    }
    faults.stop();  // before the unused end is given back
    table.trim();
    return table;
}

}  // namespace tarnwick
