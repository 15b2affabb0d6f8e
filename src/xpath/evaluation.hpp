// What one query shares while it runs, and the evaluation of its expressions.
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
    ~QueryState();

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

// A value an evaluation produced, or one it borrows from a literal or from
// the query's slots, which outlive it.
class ValueRef {
public:
    ValueRef(XPathValue value) : owned_(std::move(value)) {}  // NOLINT: values convert implicitly
    static ValueRef borrow(const XPathValue& value) {
        ValueRef ref{XPathValue()};
        ref.borrowed_ = &value;
        return ref;
    }

    const XPathValue& operator*() const { return borrowed_ != nullptr ? *borrowed_ : owned_; }
    const XPathValue* operator->() const { return &**this; }
    // The value to keep: moved out when owned, copied when borrowed.
    XPathValue take() && { return borrowed_ != nullptr ? *borrowed_ : std::move(owned_); }

private:
    XPathValue owned_;
    const XPathValue* borrowed_ = nullptr;
};

ValueRef evaluate(const Expr& expr, const EvalContext& context);
bool evaluateBoolean(const Expr& expr, const EvalContext& context);
double evaluateNumber(const Expr& expr, const EvalContext& context);

// Whether a predicate keeps the candidate of the context: a number keeps
// the candidate at that position, any other value by its truth.
bool keepsCandidate(const Expr& predicate, const EvalContext& context);

// comparison.cpp
bool evaluateComparison(const BinaryExpr& comparison, const EvalContext& context);

// paths.cpp: the paths of a query from a list of context nodes; a union's
// result is in document order without duplicates, a single path's result in
// evaluation order with duplicates.
NodeList evaluatePaths(const PathSet& paths, QueryState& query, const NodeList& context);
// The steps of one path, its absolute flag not consulted.
NodeList evaluateSteps(const LocationPath& path, QueryState& query, NodeList context);
// Whether the paths select any node from the context node, stopping at the
// first one found where no skipped predicate could have thrown.
bool pathsSelectAny(const PathSet& paths, QueryState& query, NodeIndex context);

}  // namespace tarnwick::xpath
