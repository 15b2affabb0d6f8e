// The text a node stands for: a text node's own value, or the values of all
// character data below a node joined in document order.
#pragma once

#include <string>

#include "document/node_table.hpp"
#include "runtime/interruption.hpp"

namespace tarnwick {

// Calls visit(run) for each text and CDATA record that the node's text is made
// of, in document order: the node itself when it is one, else every one below it.
template <class Visit>
void forEachTextRun(const NodeTable& table, NodeIndex index, Visit&& visit) {
    const NodeRecord& record = table[index];
    if (isCharacterData(record.kind)) {
        visit(index);
        return;
    }
    if (record.firstChild == kNoNode) return;
    // Below an element only elements have children, and a subtree occupies
    // the index range right after its node, so document order is index order.
    const NodeIndex end = subtreeEnd(table, index);
    for (NodeIndex i = record.firstChild; i < end; ++i) {
        if (isCharacterData(table[i].kind)) visit(i);
    }
}

std::string textContent(const NodeTable& table, NodeIndex index);

// Appends the text of the node to out instead of returning a new string.
void appendTextContent(const NodeTable& table, NodeIndex index, std::string& out);

// The same text with the references of each text run decoded, one run at a
// time: CDATA content is character data already and stays as written, and a
// reference is never joined from pieces on both sides of a CDATA section or
// an element. An attribute gives its own value, decoded.
void appendDecodedTextContent(const NodeTable& table, NodeIndex index, std::string& out, InterruptPoller& interrupts);

}  // namespace tarnwick
