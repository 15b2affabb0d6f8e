// The vector kinds that every build has: eight bytes in a general-purpose
// register, and sixteen in an SSE2 register on x86-64. See byte_search.hpp for
// the operations each offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>

#include "text/byte_masks.hpp"
#endif

namespace tarnwick {

// Eight bytes in a general-purpose register. A hit is the high bit of a
// byte, exact for every byte: the sum below cannot carry from one byte into
// the next, unlike the shorter classic test for a zero byte.
struct SwarBytes {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a load must be its lowest");
    using Vector = std::uint64_t;
    static constexpr std::size_t kWidth = sizeof(Vector);
    static constexpr Vector kEveryByte = ~Vector{0} / 0xFF;
    static constexpr Vector kHighBits = kEveryByte * 0x80;

    static Vector load(const char* at) {
        Vector block;
        std::memcpy(&block, at, sizeof block);
        return block;
    }
    static Vector none() { return 0; }
    static Vector equal(Vector block, char byte) {
        constexpr Vector kLowBits = kEveryByte * 0x7F;
        const Vector x = block ^ (kEveryByte * static_cast<unsigned char>(byte));
        // The high bit of each byte of x, or of its low seven bits plus 0x7F,
        // is set exactly where that byte of x is not zero.
        return ~(((x & kLowBits) + kLowBits) | x | kLowBits);
    }
    static Vector either(Vector a, Vector b) { return a | b; }
    static std::uint64_t hits(Vector matched) { return matched; }
    // The hits of the first count bytes only (count below kWidth).
    static std::uint64_t keepFirst(std::uint64_t hits, std::size_t count) {
        return hits & ((std::uint64_t{1} << (count * 8)) - 1);
    }
    static constexpr std::uint64_t kAllHits = kHighBits;
    // Each byte's hit becomes the parity of the hits up to and including it.
    static std::uint64_t prefixParity(std::uint64_t hits) {
        hits ^= hits << 8;
        hits ^= hits << 16;
        return hits ^ (hits << 32);
    }
    static std::size_t firstHit(std::uint64_t hits) { return static_cast<std::size_t>(__builtin_ctzll(hits)) / 8; }
};

#if defined(__x86_64__)
// Sixteen bytes in an SSE2 register: every x86-64 processor has them.
struct Sse2Bytes : BitPerByteHits<16> {
    using Vector = __m128i;
    static constexpr std::size_t kWidth = sizeof(Vector);

    static Vector load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    static Vector none() { return _mm_setzero_si128(); }
    static Vector equal(Vector block, char byte) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(byte)); }
    static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static std::uint64_t hits(Vector matched) { return static_cast<std::uint32_t>(_mm_movemask_epi8(matched)); }
};
#endif

}  // namespace tarnwick
