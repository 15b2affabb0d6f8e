/*
 * Keeps a table's public array pointers and capacity in step with the NodeMemory behind them:
 * whatever changes that memory is followed by adopt(). The free functions below only read the
 * records, by climbing or scanning.
 */
#include "document/node_table.hpp"

#include <utility>

namespace tarnwick {

NodeTable::NodeTable(NodeTable&& other) noexcept { *this = std::move(other); }

NodeTable& NodeTable::operator=(NodeTable&& other) noexcept {
    if (this == &other) return *this;
    memory_ = std::move(other.memory_);
    count = std::exchange(other.count, 0);
    source = std::exchange(other.source, nullptr);
    sourceLength = std::exchange(other.sourceLength, 0);
    root = std::exchange(other.root, 0);
    longValues = std::move(other.longValues);
    // A moved-from vector has no promised content; clearing it matches the zeroed count.
    other.longValues.clear();
    adopt();
    other.adopt();
    return *this;
}

bool NodeTable::reserve(std::size_t records) noexcept {
    if (!memory_.reserve(records)) return false;
    adopt();
    return true;
}

bool NodeTable::reserveInKept(std::size_t records) noexcept {
    if (!memory_.reserveInKept(records)) return false;
    adopt();
    return true;
}

void NodeTable::trim() noexcept {
    memory_.trim(count);
    adopt();
}

void NodeTable::adopt() noexcept {
    nodes = static_cast<NodeRecord*>(memory_.records());
    parents = static_cast<NodeIndex*>(memory_.parents());
    capacity = memory_.capacity();
}

NodeIndex subtreeEnd(const NodeTable& table, NodeIndex index) {
    if (index <= kDocumentNode) return index == kDocumentNode ? NodeIndex(table.count) : index + 1;
    // The first next sibling found while climbing ends the subtree. In <a><b>x</b><c/></a>, x (4)
    // has none, but its parent b (3) links to c, so the result is 5.
    for (NodeIndex node = index; node > kDocumentNode; node = table.parents[node]) {
        if (table.nodes[node].nextSibling != kNoNode) return table.nodes[node].nextSibling;
        // Tested before climbing: an attribute's parent is 0, which would end the loop and wrongly
        // give count.
        if (table.nodes[node].kind == NodeKind::Attribute) return index + 1;
    }
    return NodeIndex(table.count);
}

std::size_t countElements(const NodeTable& table) {
    std::size_t elements = 0;
    for (std::size_t i = 0; i < table.count; ++i) elements += table.nodes[i].kind == NodeKind::Element;
    return elements;
}

}  // namespace tarnwick
