// The parser's pass compiled for AVX2. Every header the pass needs is
// included before the target region, so that only the templates instantiated
// here for Avx2Bytes are compiled for AVX2, and nothing this file shares with
// the rest of the library is.
#if defined(__x86_64__)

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

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "document/parser_engine.hpp"
#include "text/avx2_bytes.hpp"

namespace tarnwick {

void runParsePassAvx2(const char* text, std::size_t length, NodeTable& table) {
    runParsePass<Avx2Bytes>(text, length, table);
}

}  // namespace tarnwick

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
