// What one query shares while it runs, however deeply its paths nest.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "document/node_table.hpp"
#include "runtime/interruption.hpp"
#include "xpath/comparison.hpp"
#include "xpath/syntax.hpp"
#include "xpath/values.hpp"

namespace tarnwick::xpath {

// The state of one query: its table, the one interruption poller that every
// path it evaluates ticks, however deeply nested, and the values it computes
// at most once. Nothing in it outlives the query.
class QueryState {
public:
    explicit QueryState(const NodeTable& table) : table(table) {}
    QueryState(const QueryState&) = delete;
    QueryState& operator=(const QueryState&) = delete;

    // Sized once the query is compiled; slots never move afterwards, so
    // values borrowed from them stay put while the query runs.
    void prepareSlots(std::uint32_t count) { slots_.resize(count); }

    const NodeTable& table;
    InterruptPoller poller;

    struct Slot {
        std::optional<XPathValue> value;
        std::optional<bool> truth;
        std::uint32_t comparisons = 0;  // times its node list was compared
        std::unique_ptr<NodeSetSummary> summary;
    };
    Slot& slot(std::uint32_t index) { return slots_[index]; }

    // Scratch space for the links of operator chains being evaluated, used as
    // a stack so that chains inside chains share it.
    std::vector<const BinaryExpr*> chainLinks;

private:
    std::vector<Slot> slots_;
};

// The candidate a predicate is evaluated for.
struct EvalContext {
    QueryState& query;
    NodeIndex node;
    std::uint64_t position;  // 1-based
    std::uint64_t size;

    const NodeTable& table() const { return query.table; }
};

}  // namespace tarnwick::xpath
