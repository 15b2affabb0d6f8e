// Which vector code the passes over text run: chosen once per process from
// what the processor offers. Every level gives the same results byte for
// byte; they differ only in how many bytes one step examines.
#pragma once

#include <cstdint>

namespace tarnwick {

enum class SimdLevel : std::uint8_t {
    Scalar = 0,  // eight bytes a step in general-purpose registers: any processor
    Sse2 = 1,    // sixteen bytes a step: every x86-64 processor
    Avx2 = 2,    // thirty-two bytes a step, where the processor has AVX2
};

// The best level this processor offers, lowered to the one that the
// environment variable TARNWICK_SIMD names ("scalar", "sse2" or "avx2") when
// it is set, so that every path can be run and compared on one machine. Read
// once, on first use; a level the processor lacks is never chosen.
SimdLevel simdLevel() noexcept;

}  // namespace tarnwick
