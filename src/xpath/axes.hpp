// The candidates of one step for one context node, in the order of its axis.
#pragma once

#include <cstddef>

#include "document/node_table.hpp"
#include "runtime/interruption.hpp"
#include "xpath/syntax.hpp"
#include "xpath/values.hpp"

namespace tarnwick::xpath {

// Receives candidates until it holds as many as were asked for.
class CandidateSink {
public:
    CandidateSink(NodeList& list, std::size_t wanted) : list_(list), remaining_(wanted) {}
    // Adds a candidate; true once no more are wanted.
    bool add(NodeIndex index) {
        list_.push_back(index);
        return --remaining_ == 0;
    }
    bool full() const { return remaining_ == 0; }

private:
    NodeList& list_;
    std::size_t remaining_;
};

// Appends the candidates of the step's axis and node test from the node, in
// axis order, until the sink is full. Ticks once per node scanned.
void collectCandidates(const NodeTable& table, NodeIndex node, const Step& step, CandidateSink& out,
                       InterruptPoller& poller);

// What the node test of a step accepts on the child axis, and so on the
// descendant axes.
bool matchesChild(const NodeRecord& record, const Step& step);

}  // namespace tarnwick::xpath
