/*
 * Runs a query text against a node table by compiling it, sizing the query's slots and evaluating
 * the paths from one start node. The document queries share one template and differ in the
 * evaluator they pass it; the string form builds on the first-node form.
 */
#include "xpath/query.hpp"

#include "xpath/grammar.hpp"
#include "xpath/paths.hpp"
#include "xpath/query_state.hpp"

namespace tarnwick::xpath {

namespace {

// A document's query compiled afresh and run by evaluate from the root element.
template <class Evaluate>
auto runOnDocument(const NodeTable& table, std::string_view text, Evaluate evaluate) {
    QueryState query(table);
    const CompiledQuery compiled = compileQuery(text, query.poller);
    // Must come before evaluation, since slot() indexes the vector unchecked.
    query.prepareSlots(compiled.slotCount);
    return evaluate(compiled.paths, query, NodeSpan(&table.root, 1));
}

}  // namespace

NodeList queryDocument(const NodeTable& table, std::string_view text) {
    return runOnDocument(table, text, evaluatePaths);
}

NodeIndex queryDocumentFirst(const NodeTable& table, std::string_view text) {
    return runOnDocument(table, text, firstOfPaths);
}

std::string queryDocumentString(const NodeTable& table, std::string_view text) {
    const NodeIndex first = queryDocumentFirst(table, text);
    return first == kNoNode ? std::string() : nodeStringValue(table, first);
}

NodeList queryElement(const NodeTable& table, NodeIndex element, std::string_view text) {
    QueryState query(table);
    const CompiledQuery compiled = compileLocationPath(text, query.poller);
    query.prepareSlots(compiled.slotCount);
    // Runs the steps directly, so the path's absolute flag has no effect.
    return evaluateSteps(compiled.paths.branches.front(), query, NodeSpan(&element, 1));
}

}  // namespace tarnwick::xpath
