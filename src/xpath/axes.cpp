/*
 * Turns one step and one context node into candidates by walking the links and index ranges of the
 * node table. Each axis picks its own walk, filters records through the node test for that axis,
 * and hands matches to the sink. The sink's answer ends the walk early, so a caller wanting one
 * candidate doesn't pay for a full scan.
 */
#include "xpath/axes.hpp"

#include "document/child_walk.hpp"

namespace tarnwick::xpath {
namespace {

// The self, parent, ancestor and sibling axes answer names, "*" and node().
bool matchesOther(const NodeRecord& record, const Step& step) {
    switch (step.nodeTest) {
        case NodeTestKind::Name:
        case NodeTestKind::Wildcard: return isElementMatch(record, step);
        case NodeTestKind::AnyNode: return true;
        // Text and comment tests match nothing on these axes, even where a sibling is character
        // data.
        case NodeTestKind::Text:
        case NodeTestKind::Comment: break;
    }
    return false;
}

bool matchesAttribute(const NodeRecord& record, const Step& step) {
    switch (step.nodeTest) {
        case NodeTestKind::Name: return hasName(record, step.nodeName);
        case NodeTestKind::Wildcard: return true;
        // Attributes answer only a name or "*"; node() selects none of them here.
        default: return false;
    }
}

}  // namespace

void collectCandidates(const NodeTable& table, NodeIndex node, const Step& step, CandidateSink& out,
                       InterruptPoller& poller) {
    // The sink counts down before it tests for zero, so adding to a full one would wrap the
    // unsigned count and never report full again.
    if (out.full()) return;
    const NodeRecord& self = table[node];
    switch (step.axis) {
        case Axis::Child:
            forEachChild(table, node, [&](NodeIndex c) {
                poller.tick();
                return matchesChild(table[c], step) && out.add(c);
            });
            return;
        case Axis::DescendantOrSelf:
            // The node itself comes first in document order; the scan below starts after it and
            // can't add it twice.
            if (matchesChild(self, step) && out.add(node)) return;
            [[fallthrough]];
        case Axis::Descendant: {
            // A subtree is the index range after its node, in document order.
            if (self.firstChild == kNoNode) return;
            const NodeIndex end = subtreeEnd(table, node);
            // Ticks for the whole range at once, keeping the loop tight: node 4 with end 9 ticks
            // 5, then scans 5 to 8.
            poller.tick(end - node);
            for (NodeIndex d = node + 1; d < end; ++d) {
                const NodeRecord& record = table[d];
                // Attribute records lie in the same index range, and node() would accept them
                // without the kind check.
                if (record.kind != NodeKind::Attribute && matchesChild(record, step) && out.add(d)) return;
            }
            return;
        }
        case Axis::Parent: {
            const NodeIndex parent = parentOf(table, node);
            if (parent != kNoNode && matchesOther(table[parent], step)) out.add(parent);
            return;
        }
        case Axis::Self:
            if (matchesOther(self, step)) out.add(node);
            return;
        case Axis::Attribute:
            for (NodeIndex a = self.firstAttribute; a != kNoNode; a = table[a].nextSibling) {
                poller.tick();
                if (matchesAttribute(table[a], step) && out.add(a)) return;
            }
            return;
        case Axis::AncestorOrSelf:
            if (matchesOther(self, step) && out.add(node)) return;
            [[fallthrough]];
        case Axis::Ancestor:
            // Climbs parent by parent, so the nearest ancestor is added first.
            for (NodeIndex a = parentOf(table, node); a != kNoNode; a = parentOf(table, a)) {
                poller.tick();
                if (matchesOther(table[a], step) && out.add(a)) return;
            }
            return;
        case Axis::FollowingSibling:
            for (NodeIndex s = self.nextSibling; s != kNoNode; s = table[s].nextSibling) {
                poller.tick();
                if (matchesOther(table[s], step) && out.add(s)) return;
            }
            return;
        case Axis::PrecedingSibling: {
            const NodeIndex parent = parentOf(table, node);
            if (parent == kNoNode) return;
            // Walks forward from the first child and stops at the node, so siblings arrive in
            // document order, the farthest first.
            for (NodeIndex s = table[parent].firstChild; s != kNoNode && s != node; s = table[s].nextSibling) {
                poller.tick();
                if (matchesOther(table[s], step) && out.add(s)) return;
            }
            return;
        }
    }
}

}  // namespace tarnwick::xpath
