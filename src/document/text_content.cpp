#include "document/text_content.hpp"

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

std::string textContent(const NodeTable& table, NodeIndex index) {
    std::string out;
    appendTextContent(table, index, out);
    return out;
}

}  // namespace tarnwick
