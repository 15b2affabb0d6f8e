#include "document/node_table.hpp"

#include "memory/allocation.hpp"

namespace tarnwick {

NodeTable::NodeTable(NodeTable&& other) noexcept { *this = std::move(other); }

NodeTable& NodeTable::operator=(NodeTable&& other) noexcept {
    if (this == &other) return *this;
    release();
    nodes = other.nodes;
    count = other.count;
    capacity = other.capacity;
    source = other.source;
    root = other.root;
    longValues = std::move(other.longValues);
    parents = other.parents;
    other.nodes = nullptr;
    other.parents = nullptr;
    other.count = other.capacity = 0;
    other.longValues.clear();
    other.source = nullptr;
    other.root = 0;
    return *this;
}

NodeTable::~NodeTable() { release(); }

void NodeTable::release() noexcept {
    freeBytes(nodes);
    freeBytes(parents);
    nodes = nullptr;
    parents = nullptr;
    count = capacity = 0;
}

NodeIndex subtreeEnd(const NodeTable& table, NodeIndex index) {
    if (index <= kDocumentNode) return index == kDocumentNode ? NodeIndex(table.count) : index + 1;
    for (NodeIndex node = index; node > kDocumentNode; node = table.parents[node]) {
        if (table.nodes[node].nextSibling != kNoNode) return table.nodes[node].nextSibling;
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
