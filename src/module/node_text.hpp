// Strs of the text the table holds: a record's value, and the text below a
// node joined in document order, both decoded from UTF-8 (invalid bytes
// raise UnicodeDecodeError).
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "document/node_table.hpp"

namespace tarnwick {

namespace py = pybind11;

// A value's str, new reference; null with the error set when it cannot be
// made. Values are mostly short and ASCII, which this makes without the
// decoder's dispatch.
PyObject* strOfValue(std::string_view bytes);

// The str of textContent: a text or CDATA record's own value, else the
// values of every text and CDATA record below the node, joined.
py::str strOfTextContent(const NodeTable& table, NodeIndex index);

// The str of a node's string-value in a query: an attribute's own value, else
// its textContent.
py::str strOfStringValue(const NodeTable& table, NodeIndex index);

}  // namespace tarnwick
