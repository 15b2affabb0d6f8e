// Thirty-two bytes in an AVX2 register, the widest vector kind of
// byte_search.hpp. Only code compiled for AVX2 includes this header (the
// *_avx2.cpp files, inside their target regions); it runs only where
// simdLevel() says the processor has it.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace tarnwick {

struct Avx2Bytes {
    using Vector = __m256i;
    static constexpr std::size_t kWidth = sizeof(Vector);

    static Vector load(const char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
    static Vector none() { return _mm256_setzero_si256(); }
    static Vector equal(Vector block, char byte) { return _mm256_cmpeq_epi8(block, _mm256_set1_epi8(byte)); }
    static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static std::uint64_t hits(Vector matched) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(matched)); }
    static std::uint64_t keepFirst(std::uint64_t hits, std::size_t count) {
        return hits & ((std::uint64_t{1} << count) - 1);
    }
    static constexpr std::uint64_t kAllHits = (std::uint64_t{1} << kWidth) - 1;
    static std::uint64_t prefixParity(std::uint64_t hits) {
        for (std::size_t shift = 1; shift < kWidth; shift *= 2) hits ^= hits << shift;
        return hits & kAllHits;
    }
    static std::size_t firstHit(std::uint64_t hits) { return static_cast<std::size_t>(__builtin_ctzll(hits)); }
};

}  // namespace tarnwick
