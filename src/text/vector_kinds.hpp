// The vector kinds that every build has: eight bytes in a general-purpose
// register, and sixteen in an SSE2 register on x86-64. See byte_vectors.hpp for
// the operations each offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace tarnwick {

// Eight bytes in a general-purpose register. A hit is the high bit of a
// byte: the classic test for a zero byte, exact for the lowest byte found
// (above it a borrow can mark bytes that do not match), which is the only one
// a search reads.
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
        const Vector x = block ^ (kEveryByte * static_cast<unsigned char>(byte));
        return (x - kEveryByte) & ~x & kHighBits;
    }
    static Vector either(Vector a, Vector b) { return a | b; }
    static std::uint64_t hits(Vector matched) { return matched; }
    // The hits of the first count bytes only (count below kWidth).
    static std::uint64_t keepFirst(std::uint64_t hits, std::size_t count) {
        return hits & ((std::uint64_t{1} << (count * 8)) - 1);
    }
    static std::size_t firstHit(std::uint64_t hits) { return static_cast<std::size_t>(__builtin_ctzll(hits)) / 8; }
};

#if defined(__x86_64__)
// Sixteen bytes in an SSE2 register: every x86-64 processor has them.
struct Sse2Bytes {
    using Vector = __m128i;
    static constexpr std::size_t kWidth = sizeof(Vector);

    static Vector load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    static Vector none() { return _mm_setzero_si128(); }
    static Vector equal(Vector block, char byte) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(byte)); }
    static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static std::uint64_t hits(Vector matched) { return static_cast<std::uint32_t>(_mm_movemask_epi8(matched)); }
    static std::uint64_t keepFirst(std::uint64_t hits, std::size_t count) {
        return hits & ((std::uint64_t{1} << count) - 1);
    }
    static std::size_t firstHit(std::uint64_t hits) { return static_cast<std::size_t>(__builtin_ctzll(hits)); }
};
#endif

}  // namespace tarnwick
