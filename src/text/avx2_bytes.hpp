// Thirty-two bytes in an AVX2 register, the widest vector kind of
// byte_search.hpp. Only code compiled for AVX2 includes this header (the
// *_avx2.cpp files, inside their target regions); it runs only where
// simdLevel() says the processor has it.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "text/byte_masks.hpp"

namespace tarnwick {

struct Avx2Bytes : BitPerByteHits<32> {
    using Vector = __m256i;
    static constexpr std::size_t kWidth = sizeof(Vector);

    static Vector load(const char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
    static Vector none() { return _mm256_setzero_si256(); }
    static Vector equal(Vector block, char byte) {
        const auto& row = kRepeatedBytes[static_cast<unsigned char>(byte)];
        return _mm256_cmpeq_epi8(block, _mm256_load_si256(reinterpret_cast<const __m256i*>(row.copies)));
    }
    static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static std::uint64_t hits(Vector matched) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(matched)); }
};

}  // namespace tarnwick
