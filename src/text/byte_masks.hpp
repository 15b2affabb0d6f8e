// What the vector kinds whose hits are one bit per byte (SSE2, AVX2) do alike
// with those hits, for a vector of Width bytes. A template, so that the AVX2
// kind's copy is its own (see avx2_region_begin.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnwick {

// Every byte value repeated across the widest vector. Defined in
// byte_search.cpp, out of sight of the searches that load a row: a row the
// compiler can see is built again from an immediate, in three instructions,
// on every search; a row it cannot see is one load.
struct alignas(32) RepeatedByte {
    unsigned char copies[32];
};
extern const std::array<RepeatedByte, 256> kRepeatedBytes;

template <std::size_t Width>
struct BitPerByteHits {
    static constexpr std::uint64_t kAllHits = (std::uint64_t{1} << Width) - 1;

    // The hits of the first count bytes only (count below Width).
    static std::uint64_t keepFirst(std::uint64_t hits, std::size_t count) {
        return hits & ((std::uint64_t{1} << count) - 1);
    }
    // Each byte's hit becomes the parity of the hits up to and including it.
    static std::uint64_t prefixParity(std::uint64_t hits) {
        for (std::size_t shift = 1; shift < Width; shift *= 2) hits ^= hits << shift;
        return hits & kAllHits;
    }
    static std::size_t firstHit(std::uint64_t hits) { return static_cast<std::size_t>(__builtin_ctzll(hits)); }
};

}  // namespace tarnwick
