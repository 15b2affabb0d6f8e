#include "document/text_content.hpp"

#include "text/references.hpp"

namespace tarnwick {

void appendTextContent(const NodeTable& table, NodeIndex index, std::string& out) {
    const NodeRecord& record = table[index];
    if (isCharacterData(record.kind)) {
        out.append(nodeValue(table, index));
        return;
    }
    if (record.firstChild == kNoNode) return;
    // Below an element only elements have children, and a subtree occupies
    // the index range right after its node, so document order is index order.
    const NodeIndex end = subtreeEnd(table, index);
    for (NodeIndex i = record.firstChild; i < end; ++i) {
        if (isCharacterData(table[i].kind)) out.append(nodeValue(table, i));
    }
}

namespace {

void appendDecodedRun(const NodeTable& table, NodeIndex index, std::string& out, InterruptPoller& interrupts) {
    const std::string_view value = nodeValue(table, index);
    if (table[index].kind == NodeKind::CData) {
        out.append(value);
    } else {
        appendUnescaped(value, out, interrupts);
    }
}

}  // namespace

void appendDecodedTextContent(const NodeTable& table, NodeIndex index, std::string& out, InterruptPoller& interrupts) {
    const NodeRecord& record = table[index];
    if (record.kind == NodeKind::Attribute) {
        appendUnescaped(nodeValue(table, index), out, interrupts);
        return;
    }
    if (isCharacterData(record.kind)) {
        appendDecodedRun(table, index, out, interrupts);
        return;
    }
    if (record.firstChild == kNoNode) return;
    const NodeIndex end = subtreeEnd(table, index);
    for (NodeIndex i = record.firstChild; i < end; ++i) {
        interrupts.tick();
        if (isCharacterData(table[i].kind)) appendDecodedRun(table, i, out, interrupts);
    }
}

std::string textContent(const NodeTable& table, NodeIndex index) {
    std::string out;
    appendTextContent(table, index, out);
    return out;
}

}  // namespace tarnwick
