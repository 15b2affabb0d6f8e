// The text a node stands for: a text node's own value, or the values of all
// character data below a node joined in document order.
#pragma once

#include <string>

#include "document/node_table.hpp"
#include "runtime/interruption.hpp"

namespace tarnwick {

std::string textContent(const NodeTable& table, NodeIndex index);

// Appends the text of the node to out instead of returning a new string.
void appendTextContent(const NodeTable& table, NodeIndex index, std::string& out);

// The same text with the references of each text run decoded, one run at a
// time: CDATA content is character data already and stays as written, and a
// reference is never joined from pieces on both sides of a CDATA section or
// an element. An attribute gives its own value, decoded.
void appendDecodedTextContent(const NodeTable& table, NodeIndex index, std::string& out, InterruptPoller& interrupts);

}  // namespace tarnwick
