// One forward pass from XML bytes to a node table. Tolerant: every byte
// sequence gives a table; only allocation failure is an error.
#pragma once

#include <cstddef>

#include "document/node_table.hpp"
#include "text/byte_classes.hpp"

namespace tarnwick {

// The nesting limit: an element is opened only while fewer than this many
// elements are open; deeper start tags are recorded as siblings.
constexpr int kMaxDepth = 255;

NodeTable buildNodeTable(const char* text, std::size_t length);

}  // namespace tarnwick
