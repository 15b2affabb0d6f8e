// Writes a node of a parsed document, with everything below it, back as XML
// text: compact, or pretty-printed with one element per line.
#pragma once

#include <cstddef>
#include <string>

#include "document/node_table.hpp"
#include "writer/output_buffer.hpp"

namespace tarnwick {

// What a caller can choose about the output. The rest is fixed: two spaces a
// level, "<name/>" for an element without children, text and attribute
// values escaped.
struct SerializeOptions {
    bool pretty = true;  // add line breaks and indentation
};

// Holds nothing but its options; made on the stack for one call.
class Serializer {
public:
    explicit Serializer(SerializeOptions options) : options_(options) {}

    // Appends the node and its subtree (never its following siblings).
    void writeNode(const NodeTable& table, NodeIndex index, OutputBuffer& out) const;

private:
    SerializeOptions options_;
};

// The whole document: the declaration, then the root element's subtree only.
void writeDocument(const NodeTable& table, bool pretty, OutputBuffer& out);
std::string serializeDocument(const NodeTable& table, bool pretty);

// About as many bytes as the compact output of the document, or of one
// node and its subtree: the stretch of source they were parsed from.
std::size_t expectedDocumentBytes(const NodeTable& table);
std::size_t expectedElementBytes(const NodeTable& table, NodeIndex index);

// One node and its subtree, without a declaration.
void writeElement(const NodeTable& table, NodeIndex index, bool pretty, OutputBuffer& out);
std::string serializeElement(const NodeTable& table, NodeIndex index, bool pretty);

}  // namespace tarnwick
