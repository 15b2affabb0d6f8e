/*
 * Gathers the text of a node into a string by appending each run that forEachTextRun visits,
 * either as written or with its references decoded. The decoding path takes each run by itself and
 * passes the interrupt poller along, while the raw path only copies.
 */
#include "document/text_content.hpp"

#include "text/references.hpp"

namespace tarnwick {

void appendTextContent(const NodeTable& table, NodeIndex index, std::string& out) {
    forEachTextRun(table, index, [&](NodeIndex run) { out.append(nodeValue(table, run)); });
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
    if (table[index].kind == NodeKind::Attribute) {
        appendUnescaped(nodeValue(table, index), out, interrupts);
        return;
    }
    // Every record passed over counts as a unit of work, text or not.
    NodeIndex counted = index;
    forEachTextRun(table, index, [&](NodeIndex run) {
        // For a node at 10 with runs at 12 and 15 the ticks are 2 and 3; a node that is its own
        // run ticks 0.
        interrupts.tick(run - counted);
        counted = run;
        appendDecodedRun(table, run, out, interrupts);
    });
}

std::string textContent(const NodeTable& table, NodeIndex index) {
    std::string out;
    appendTextContent(table, index, out);
    return out;
}

}  // namespace tarnwick
