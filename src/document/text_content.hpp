// The text a node stands for: a text node's own value, or the values of all
// character data below a node joined in document order.
#pragma once

#include <string>

#include "document/node_table.hpp"

namespace tarnwick {

std::string textContent(const NodeTable& table, NodeIndex index);

// Appends the text of the node to out instead of returning a new string.
void appendTextContent(const NodeTable& table, NodeIndex index, std::string& out);

}  // namespace tarnwick
