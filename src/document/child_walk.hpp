// The children of a node in sibling order, read without a trip to memory per
// child where the list is long.
#pragma once

#include <cstdint>

#include "document/node_table.hpp"

namespace tarnwick {

// Following the sibling links costs a load that waits for the one before it,
// and when siblings are far apart in the table (a catalog's items, each a
// subtree of twenty records) every load misses the cache: the 74,248 items
// of the 20 MB catalog took 11 ms. The parent indices of the rest of the
// subtree, read in order, give the same children at a few cycles a record.
// The links are followed for a while first, so that a short list costs
// nothing more; the scan is taken only where the rest of the subtree is at
// most kScannedPerChildSeen records for each child seen so far, which
// bounds its cost by a constant per child: a node whose first children
// are small and whose last child is a huge subtree keeps following links.
constexpr std::uint32_t kChildrenBetweenChecks = 64;
constexpr std::uint32_t kScannedPerChildSeen = 256;

// What a visit reads of a child, its record and its name, is asked for this
// many children ahead: the scan finds them long before they are visited, and
// their loads no longer wait one after another.
constexpr std::uint32_t kChildrenAhead = 16;

// The children of node in [from, end), by their parent indices (attributes
// have none, so only children match), visited in order until visit returns true.
template <class Visit>
void scanForChildren(const NodeTable& table, NodeIndex node, NodeIndex from, NodeIndex end, Visit&& visit) {
    const NodeIndex* const parents = table.parents;
    const NodeRecord* const nodes = table.nodes;
    NodeIndex ahead[kChildrenAhead];
    std::uint32_t first = 0;
    std::uint32_t found = 0;
    NodeIndex next = from;
    for (;;) {
        // Found children wait in a ring, their records asked for as they are found.
        for (; found - first < kChildrenAhead && next < end; ++next) {
            if (parents[next] != node) continue;
            __builtin_prefetch(nodes + next);
            ahead[found++ % kChildrenAhead] = next;
        }
        if (first == found) return;
        const NodeIndex child = ahead[first++ % kChildrenAhead];
        // Half a ring on, a record asked for earlier has mostly come: its name is asked for in turn.
        if (found - first > kChildrenAhead / 2)
            __builtin_prefetch(nodes[ahead[(first + kChildrenAhead / 2) % kChildrenAhead]].name);
        if (visit(child)) return;
    }
}

// Calls visit(child) for each child of node, in sibling order, until it
// returns true.
template <class Visit>
void forEachChild(const NodeTable& table, NodeIndex node, Visit&& visit) {
    std::uint32_t seen = 0;
    NodeIndex end = kNoNode;
    for (NodeIndex child = table[node].firstChild; child != kNoNode; child = table[child].nextSibling) {
        if (visit(child)) return;
        if (++seen % kChildrenBetweenChecks != 0) continue;
        if (end == kNoNode) end = subtreeEnd(table, node);
        if (end - child > std::uint64_t{seen} * kScannedPerChildSeen) continue;
        scanForChildren(table, node, child + 1, end, visit);
        return;
    }
}

}  // namespace tarnwick
