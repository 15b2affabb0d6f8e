// What the writer's compiled copies share beyond writer_engine.hpp.
#pragma once

#include <cstddef>

#include "document/node_table.hpp"
#include "writer/output_buffer.hpp"

namespace tarnwick {

// The walk compiled for AVX2 (serializer_avx2.cpp); run only where the processor has it.
void writeSubtreeAvx2(const NodeTable& table, NodeIndex start, bool pretty, OutputBuffer& out);
void writeCompactRangeAvx2(const NodeTable& table, NodeIndex start, NodeIndex stopAt, OutputBuffer& out);

// The compact text of start, then of its next siblings, up to where the walk
// would next visit stopAt (kNoNode: up to the last sibling), at any depth;
// elements still open are left open. For the kind of vectors the processor has.
void writeCompactRangeOf(const NodeTable& table, NodeIndex start, NodeIndex stopAt, OutputBuffer& out);

// About as many bytes as that text: the stretch of source from start to stopAt,
// or to the end of the siblings' parent for kNoNode.
std::size_t expectedRangeBytes(const NodeTable& table, NodeIndex start, NodeIndex stopAt);

}  // namespace tarnwick
