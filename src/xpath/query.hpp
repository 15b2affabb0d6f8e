// The three queries a document offers. Each compiles its text afresh, runs
// it, and keeps nothing afterwards; none touches Python.
#pragma once

#include <string>
#include <string_view>

#include "document/node_table.hpp"
#include "xpath/values.hpp"

namespace tarnwick::xpath {

// Document.xpath: relative paths start at the root element. A union's result
// is in document order without duplicates; a single path's result in
// evaluation order, duplicates kept.
NodeList queryDocument(const NodeTable& table, std::string_view text);
// The first node Document.xpath gives, or kNoNode: the node whose string
// Document.xpath_string gives.
NodeIndex queryDocumentFirst(const NodeTable& table, std::string_view text);
// Document.xpath_string: the string of the first node selected, or "".
std::string queryDocumentString(const NodeTable& table, std::string_view text);
// Element.xpath: one path, not split at "|", a leading "/" staying at the element.
NodeList queryElement(const NodeTable& table, NodeIndex element, std::string_view text);

}  // namespace tarnwick::xpath
