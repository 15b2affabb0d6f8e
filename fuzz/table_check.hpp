// Checks shared by the fuzz targets. A broken rule prints what broke and
// aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/node_table.hpp"
#include "runtime/interruption.hpp"

namespace tarnwick::fuzz {

// Where a record's value lies in the text, long values included.
struct ValueRange {
    std::size_t offset;
    std::size_t length;
};
ValueRange valueRange(const NodeTable& table, NodeIndex index);

// Aborts with the rule and the record it was checked on unless holds.
void require(bool holds, const char* rule, std::size_t record = 0);

// Everything a reader of a table built from text may rely on: links below
// count, each record on exactly one list, the parent index agreeing with the
// lists, records in document order with attributes right after their
// element, subtree ranges, the root, names and values inside the text and
// read the way the markup wrote them, and the nesting limit.
void checkTable(const NodeTable& table, std::string_view text);

// Two tables of the same text hold the same records, parents and values.
void checkSameTable(const NodeTable& expected, const NodeTable& actual);

// What a query's result says of a node as a string: an attribute's or a text
// record's own value, the joined text below any other node.
std::string stringOfNode(const NodeTable& table, NodeIndex index);

// Stops a pass after a fixed amount of work, so that inputs that are merely
// slow (a query whose result grows exponentially, by design) end the same way
// every run instead of holding the fuzzer up or exhausting its memory.
class WorkBudget final : public InterruptCheck {
public:
    explicit WorkBudget(std::uint32_t checks) : remaining_(checks) {}
    void check() override {
        if (--remaining_ == 0) throw Interrupted();
    }

private:
    std::uint32_t remaining_;
};

}  // namespace tarnwick::fuzz
