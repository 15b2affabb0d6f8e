// Writes a node of a parsed document, with everything below it, back as XML
// text: compact, or pretty-printed with one element per line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "document/node_table.hpp"

namespace tarnwick {

struct SerializeOptions {
    bool pretty = true;              // add line breaks and indentation
    std::string indent = "  ";       // one level of indentation
    bool xmlDeclaration = true;      // write the XML declaration first
    std::string encoding = "UTF-8";  // the name written into the declaration
    bool selfCloseEmpty = true;      // an element without children becomes "<name/>"
    bool escapeSpecial = true;       // escape special bytes in text and attribute values
};

// Holds nothing but its options; made on the stack for one call.
class Serializer {
public:
    explicit Serializer(SerializeOptions options) : options_(std::move(options)) {}

    // Appends the node and its subtree. depth is 0 for the node an entry
    // point starts with; recursion is bounded by the parser's nesting limit.
    void writeNode(const NodeTable& table, NodeIndex index, std::string& out, std::int32_t depth) const;

    // Appends the node's value, escaped by the text rule; the kind is not looked at.
    void writeText(const NodeTable& table, NodeIndex index, std::string& out) const;

private:
    SerializeOptions options_;
};

// The whole document: the declaration, then the root element's subtree only.
std::string serializeDocument(const NodeTable& table, bool pretty);

// One node and its subtree, without a declaration.
std::string serializeElement(const NodeTable& table, NodeIndex index, bool pretty);

}  // namespace tarnwick
