// The writer's walk compiled for AVX2 (see text/avx2_region_begin.hpp).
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

#include "text/avx2_region_begin.hpp"

#include "text/avx2_bytes.hpp"
#include "writer/writer_engine.hpp"
#include "writer/escape_hits_avx2.hpp"

namespace tarnwick {

// Runs AVX2 instructions, so the processor must support them; the siblings of start are left
// unwritten.
void writeSubtreeAvx2(const NodeTable& table, NodeIndex start, bool pretty, OutputBuffer& out) {
    writeSubtree<Avx2Bytes>(table, start, pretty, out);
}

// With stopAt as kNoNode the walk ends after the last sibling of start. startLevel counts only
// when pretty is set: at 2, start's line gets two kIndent and its child elements' lines three.
void writeRangeAvx2(const NodeTable& table, NodeIndex start, NodeIndex stopAt, bool pretty, std::int32_t startLevel,
                    OutputBuffer& out) {
    writeRange<Avx2Bytes>(table, start, stopAt, pretty, startLevel, out);
}

}  // namespace tarnwick

#include "text/avx2_region_end.hpp"

#endif
