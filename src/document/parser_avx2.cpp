// The parser's pass compiled for AVX2 (see text/avx2_region_begin.hpp).
#if defined(__x86_64__)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "document/node_table.hpp"
#include "document/parser.hpp"
#include "document/parser_support.hpp"
#include "runtime/interruption.hpp"
#include "text/byte_classes.hpp"

#include "text/avx2_region_begin.hpp"

#include "document/parser_engine.hpp"
#include "text/avx2_bytes.hpp"

namespace tarnwick {

// Instantiates the pass inside the AVX2 region opened above, so that its code may use those
// instructions. The processor must support them: buildNodeTable comes here only when simdLevel()
// gives Avx2, and stops faults itself afterwards.
void runParsePassAvx2(const char* text, std::size_t length, NodeTable& table, FaultsAhead& faults) {
    runParsePass<Avx2Bytes>(text, length, table, faults);
}

}  // namespace tarnwick

#include "text/avx2_region_end.hpp"

#endif
