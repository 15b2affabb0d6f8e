// Query text compiled once, and the three queries a document offers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/node_table.hpp"
#include "xpath/legacy/location_path.hpp"
#include "xpath/legacy/values.hpp"

namespace tarnwick::legacy_xpath {

// A single location path, or the branches of a union (text split at every
// "|" outside quotes and brackets, each branch stripped, empty ones left out).
struct CompiledQuery {
    bool isUnion = false;
    std::vector<LocationPath> branches;
};

// The pieces of text between top-level "|"; a single piece when there is none.
std::vector<std::string_view> splitUnion(std::string_view text);

CompiledQuery compileQuery(std::string_view text, unsigned depth = 0);

// Runs the steps of one path from the given context (absolute flag ignored).
NodeList evaluateSteps(const NodeTable& table, NodeList context, const LocationPath& path);

// A union's result is in document order without duplicates; a single path's
// result is in evaluation order, duplicates kept.
NodeList evaluateQuery(const NodeTable& table, const NodeIndex* context, std::size_t contextSize,
                       const CompiledQuery& query);

// Document.xpath: relative paths start at the root element.
NodeList queryDocument(const NodeTable& table, std::string_view text);
// Document.xpath_string: the string of the first node selected, or "".
std::string queryDocumentString(const NodeTable& table, std::string_view text);
// Element.xpath: one path, not split at "|", a leading "/" staying at the element.
NodeList queryElement(const NodeTable& table, NodeIndex element, std::string_view text);

}  // namespace tarnwick::legacy_xpath
