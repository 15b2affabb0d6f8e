// The candidates of one step for one context node, in the order of its axis.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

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

// Whether the record's name is exactly `name`. The first bytes are compared
// in place: most names that differ differ there, and a scan over every record
// of a document then calls no memcmp.
inline bool hasName(const NodeRecord& record, const std::string& name) {
    return record.nameLength == name.size() &&
           (name.empty() || (record.name[0] == name[0] && std::memcmp(record.name, name.data(), name.size()) == 0));
}

// An element that the step's name or "*" accepts.
inline bool isElementMatch(const NodeRecord& record, const Step& step) {
    if (record.kind != NodeKind::Element) return false;
    return step.nodeTest == NodeTestKind::Wildcard || hasName(record, step.nodeName);
}

// What the node test of a step accepts on the child axis, and so on the
// descendant axes. Inline: the scans of whole subtrees call it per record.
inline bool matchesChild(const NodeRecord& record, const Step& step) {
    switch (step.nodeTest) {
        case NodeTestKind::Name:
        case NodeTestKind::Wildcard: return isElementMatch(record, step);
        case NodeTestKind::Text: return isCharacterData(record.kind);
        case NodeTestKind::Comment: return false;
        case NodeTestKind::AnyNode: return true;
    }
    return false;
}

}  // namespace tarnwick::xpath
