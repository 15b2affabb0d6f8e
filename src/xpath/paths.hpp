// Location paths run against the node table.
#pragma once

#include <cstddef>

#include "document/node_table.hpp"
#include "xpath/query_state.hpp"
#include "xpath/syntax.hpp"
#include "xpath/values.hpp"

namespace tarnwick::xpath {

// Context nodes seen where they lie: in a list, or a single node.
class NodeSpan {
public:
    NodeSpan(const NodeIndex* nodes, std::size_t count) : nodes_(nodes), count_(count) {}
    explicit NodeSpan(const NodeList& nodes) : nodes_(nodes.data()), count_(nodes.size()) {}
    const NodeIndex* begin() const { return nodes_; }
    const NodeIndex* end() const { return nodes_ + count_; }
    bool empty() const { return count_ == 0; }

private:
    const NodeIndex* nodes_;
    std::size_t count_;
};

// The paths of a query from a list of context nodes; a union's
// result is in document order without duplicates, a single path's result in
// evaluation order with duplicates.
NodeList evaluatePaths(const PathSet& paths, QueryState& query, NodeSpan context);
// The steps of one path, its absolute flag not consulted.
NodeList evaluateSteps(const LocationPath& path, QueryState& query, NodeSpan context);
// The first node of what evaluatePaths gives, or kNoNode; a single path's
// last step stops at it where none of its predicates could have thrown for
// the candidates after it.
NodeIndex firstOfPaths(const PathSet& paths, QueryState& query, NodeSpan context);
// Whether the paths select any node from the context node, stopping at the
// first one found where no skipped predicate could have thrown.
bool pathsSelectAny(const PathSet& paths, QueryState& query, NodeIndex context);

}  // namespace tarnwick::xpath
