#include "text/simd_level.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tarnwick {
namespace {

SimdLevel offeredLevel() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2;
#else
    return SimdLevel::Scalar;
#endif
}

// The level a value of TARNWICK_SIMD asks for; the highest for an empty or
// unknown value.
SimdLevel requestedLevel(std::string_view name) noexcept {
    if (name == "scalar") return SimdLevel::Scalar;
    if (name == "sse2") return SimdLevel::Sse2;
    return SimdLevel::Avx2;
}

SimdLevel chooseLevel() noexcept {
    const char* requested = std::getenv("TARNWICK_SIMD");
    const SimdLevel wanted = requestedLevel(requested ? requested : "");
    return std::min(wanted, offeredLevel());
}

}  // namespace

SimdLevel simdLevel() noexcept {
    static const SimdLevel level = chooseLevel();
    return level;
}

}  // namespace tarnwick
