// The validator's pass compiled for AVX2. Every header the pass needs is
// included before the target region, so that only the templates instantiated
// here for Avx2Bytes are compiled for AVX2, and nothing this file shares with
// the rest of the library is.
#if defined(__x86_64__)

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/interruption.hpp"
#include "text/byte_classes.hpp"
#include "validate/validator_support.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "text/avx2_bytes.hpp"
#include "validate/validator_engine.hpp"

namespace tarnwick {

std::vector<std::string> validateXmlAvx2(const char* text, std::size_t length) {
    return TagChecker<Avx2Bytes>(text, length).run();
}

}  // namespace tarnwick

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
