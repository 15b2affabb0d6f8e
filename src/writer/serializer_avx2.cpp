// The writer's walk compiled for AVX2. Every header the walk needs is
// included before the target region, so that only the templates instantiated
// here for Avx2Bytes are compiled for AVX2, and nothing this file shares with
// the rest of the library is.
#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "document/node_table.hpp"
#include "document/parser.hpp"
#include "runtime/interruption.hpp"
#include "writer/escaping.hpp"
#include "writer/output_buffer.hpp"
#include "writer/serializer.hpp"
#include "writer/writer_support.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "text/avx2_bytes.hpp"
#include "writer/writer_engine.hpp"

namespace tarnwick {

void writeSubtreeAvx2(const NodeTable& table, NodeIndex start, bool pretty, OutputBuffer& out) {
    writeSubtree<Avx2Bytes>(table, start, pretty, out);
}

}  // namespace tarnwick

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
