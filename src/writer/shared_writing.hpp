// A large element's text written by several threads. Its children
// are cut into stretches of about equal numbers of records; helpers write
// every stretch but the first into buffers of their own, while the calling
// thread writes the start tag and the first stretch into the output; it then
// appends the helpers' texts in order, and the end tag. The text is the one
// a single walk writes, byte for byte.
//
// The walk over a large element is bound by reading its records from memory,
// which one thread does no faster however the walk is written: threads that
// each read a stretch of them share that cost.
#pragma once

#include <cstddef>

#include "document/node_table.hpp"
#include "writer/output_buffer.hpp"

namespace tarnwick {

// From this many records in an element's subtree on, its text is shared: a
// megabyte or more of output, which takes one thread a millisecond or more,
// against a few hundred microseconds for helpers to start.
constexpr std::size_t kSharedWritingFromRecords = std::size_t{1} << 17;

// Writes the text of the element and its subtree, compact or pretty, into out
// on several threads, and returns true; returns false, having written nothing,
// for an element too small to share or whose children cannot be cut into
// stretches that share it well, and where too few threads may be used
// (runtime/shared_work.hpp).
bool writeShared(const NodeTable& table, NodeIndex element, bool pretty, OutputBuffer& out);

}  // namespace tarnwick
