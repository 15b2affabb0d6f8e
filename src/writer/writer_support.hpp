// What the writer's compiled copies share beyond writer_engine.hpp.
#pragma once

#include "document/node_table.hpp"
#include "writer/output_buffer.hpp"

namespace tarnwick {

// The walk compiled for AVX2 (serializer_avx2.cpp); run only where the processor has it.
void writeSubtreeAvx2(const NodeTable& table, NodeIndex start, bool pretty, OutputBuffer& out);

}  // namespace tarnwick
