// The vector kinds of the transcoding passes (utf8_engine.hpp) that every
// build has: eight units in general-purpose registers, and sixteen in SSE2
// registers on x86-64; utf8_vectors_avx2.hpp adds thirty-two. Each step takes
// kWidth units of input, of whatever width:
//   highBits(bytes)      a hit per byte at or above 0x80, found by firstHit;
//   widen(bytes, out)    kWidth bytes below 0x80 stored as units of out's width;
//   ascii(units)         whether all kWidth units are below 0x80;
//   narrow(units, out)   kWidth units below 0x80 stored as bytes.
// Where kCountsExtraBytes, also
//   extraBytes(units, blocks, surrogate)   the bytes beyond one per unit that
//        the UTF-8 form of blocks * kWidth units needs (blocks at most
//        kMostCountedBlocks, so that no lane of a sum overflows), setting
//        surrogate when one of them is a surrogate.
// Where kTwoByteBlocks, also
//   twoByteBlock(bytes, block)   whether the kWidth bytes begin a TwoByteBlock
//        (utf8_engine.hpp)
//        (strictly valid as far as they go), filling block;
//   decodeTwoByteBlock(bytes, block, out)   its code points stored at out as
//        units of out's width with whole vectors (up to 8 units past their
//        end, reading up to 8 bytes past the block): the end of them.
// Where kEncodesBlocks, also
//   encodeGroup(units, out)   the UTF-8 form of kGroup units, none of them
//        ASCII or not, stored at out with whole vectors (up to 16 bytes past
//        its end): the end of the form, or null when the group holds a unit
//        that the vector form leaves to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace tarnwick {

struct SwarText {
    static constexpr std::size_t kWidth = 8;
    static constexpr bool kCountsExtraBytes = false;
    static constexpr bool kEncodesBlocks = false;
    static constexpr bool kTwoByteBlocks = false;
    static constexpr bool kMeasuresWhole = false;

    static std::uint64_t load(const void* at) {
        std::uint64_t block;
        std::memcpy(&block, at, sizeof block);
        return block;
    }
    static std::uint64_t highBits(const std::uint8_t* at) { return load(at) & 0x8080808080808080u; }
    static std::size_t firstHit(std::uint64_t hits) { return static_cast<std::size_t>(__builtin_ctzll(hits)) / 8; }

    template <class Unit>
    static void widen(const std::uint8_t* at, Unit* out) {
        for (std::size_t i = 0; i < kWidth; ++i) out[i] = at[i];
    }
    static bool ascii(const std::uint8_t* at) { return highBits(at) == 0; }
    static bool ascii(const std::uint16_t* at) { return ((load(at) | load(at + 4)) & 0xFF80FF80FF80FF80u) == 0; }
    static bool ascii(const std::uint32_t* at) {
        return ((load(at) | load(at + 2) | load(at + 4) | load(at + 6)) & 0xFFFFFF80FFFFFF80u) == 0;
    }
    template <class Unit>
    static void narrow(const Unit* at, std::uint8_t* out) {
        for (std::size_t i = 0; i < kWidth; ++i) out[i] = static_cast<std::uint8_t>(at[i]);
    }
};

#if defined(__x86_64__)
struct Sse2Text {
    static constexpr std::size_t kWidth = 16;
    static constexpr bool kCountsExtraBytes = true;
    static constexpr bool kEncodesBlocks = false;
    static constexpr bool kTwoByteBlocks = false;
    static constexpr bool kMeasuresWhole = false;
    static constexpr std::size_t kMostCountedBlocks = 4096;

    static __m128i load(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
    static void store(void* at, __m128i block) { _mm_storeu_si128(static_cast<__m128i*>(at), block); }
    // Whether no bit of block is set where mask has one.
    static bool clear(__m128i block, __m128i mask) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(block, mask), _mm_setzero_si128())) == 0xFFFF;
    }

    static std::uint64_t highBits(const std::uint8_t* at) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(load(at)));
    }
    static std::size_t firstHit(std::uint64_t hits) { return static_cast<std::size_t>(__builtin_ctzll(hits)); }

    static void widen(const std::uint8_t* at, std::uint8_t* out) { store(out, load(at)); }
    static void widen(const std::uint8_t* at, std::uint16_t* out) {
        const __m128i bytes = load(at);
        store(out, _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        store(out + 8, _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
    }
    static void widen(const std::uint8_t* at, std::uint32_t* out) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = load(at);
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        store(out, _mm_unpacklo_epi16(low, zero));
        store(out + 4, _mm_unpackhi_epi16(low, zero));
        store(out + 8, _mm_unpacklo_epi16(high, zero));
        store(out + 12, _mm_unpackhi_epi16(high, zero));
    }

    static bool ascii(const std::uint8_t* at) { return highBits(at) == 0; }
    static bool ascii(const std::uint16_t* at) {
        return clear(_mm_or_si128(load(at), load(at + 8)), _mm_set1_epi16(static_cast<short>(0xFF80)));
    }
    static bool ascii(const std::uint32_t* at) {
        const __m128i all =
            _mm_or_si128(_mm_or_si128(load(at), load(at + 4)), _mm_or_si128(load(at + 8), load(at + 12)));
        return clear(all, _mm_set1_epi32(static_cast<int>(0xFFFFFF80u)));
    }

    static __m128i below(__m128i units, __m128i highBitsMask) {
        return _mm_cmpeq_epi16(_mm_and_si128(units, highBitsMask), _mm_setzero_si128());
    }
    static __m128i below32(__m128i units, __m128i highBitsMask) {
        return _mm_cmpeq_epi32(_mm_and_si128(units, highBitsMask), _mm_setzero_si128());
    }
    static std::size_t sum32(__m128i lanes) {
        alignas(16) std::uint32_t each[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(each), lanes);
        return std::size_t{each[0]} + each[1] + each[2] + each[3];
    }
    static std::size_t sum64(__m128i lanes) {
        alignas(16) std::uint64_t each[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(each), lanes);
        return static_cast<std::size_t>(each[0] + each[1]);
    }

    // A byte at or above 0x80 needs one more.
    static std::size_t extraBytes(const std::uint8_t* at, std::size_t blocks, bool&) {
        __m128i sums = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi8(1);
        for (std::size_t b = 0; b < blocks; ++b, at += kWidth) {
            const __m128i high = _mm_and_si128(_mm_srli_epi16(load(at), 7), one);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(high, _mm_setzero_si128()));
        }
        return sum64(sums);
    }
    // One more at or above 0x80, two at or above 0x800. Each lane counts the
    // units below those bounds, two at most a vector.
    static std::size_t extraBytes(const std::uint16_t* at, std::size_t blocks, bool& surrogate) {
        const __m128i from80 = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i from800 = _mm_set1_epi16(static_cast<short>(0xF800));
        const __m128i surrogates = _mm_set1_epi16(static_cast<short>(0xD800));
        __m128i belowCounts = _mm_setzero_si128();
        __m128i found = _mm_setzero_si128();
        for (std::size_t b = 0; b < 2 * blocks; ++b, at += 8) {
            const __m128i units = load(at);
            belowCounts = _mm_sub_epi16(belowCounts, below(units, from80));
            belowCounts = _mm_sub_epi16(belowCounts, below(units, from800));
            found = _mm_or_si128(found, _mm_cmpeq_epi16(_mm_and_si128(units, from800), surrogates));
        }
        if (_mm_movemask_epi8(found) != 0) surrogate = true;
        const std::size_t counted = sum32(_mm_madd_epi16(belowCounts, _mm_set1_epi16(1)));
        return 2 * blocks * kWidth - counted;
    }
    // One more at or above 0x80, two at 0x800, three at 0x10000.
    static std::size_t extraBytes(const std::uint32_t* at, std::size_t blocks, bool& surrogate) {
        const __m128i from80 = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
        const __m128i from800 = _mm_set1_epi32(static_cast<int>(0xFFFFF800u));
        const __m128i from10000 = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
        const __m128i surrogates = _mm_set1_epi32(0xD800);
        __m128i belowCounts = _mm_setzero_si128();
        __m128i found = _mm_setzero_si128();
        for (std::size_t b = 0; b < 4 * blocks; ++b, at += 4) {
            const __m128i units = load(at);
            belowCounts = _mm_sub_epi32(belowCounts, below32(units, from80));
            belowCounts = _mm_sub_epi32(belowCounts, below32(units, from800));
            belowCounts = _mm_sub_epi32(belowCounts, below32(units, from10000));
            found = _mm_or_si128(found, _mm_cmpeq_epi32(_mm_and_si128(units, from800), surrogates));
        }
        if (_mm_movemask_epi8(found) != 0) surrogate = true;
        return 3 * blocks * kWidth - sum32(belowCounts);
    }

    static void narrow(const std::uint8_t* at, std::uint8_t* out) { store(out, load(at)); }
    static void narrow(const std::uint16_t* at, std::uint8_t* out) {
        store(out, _mm_packus_epi16(load(at), load(at + 8)));
    }
    static void narrow(const std::uint32_t* at, std::uint8_t* out) {
        const __m128i low = _mm_packs_epi32(load(at), load(at + 4));
        const __m128i high = _mm_packs_epi32(load(at + 8), load(at + 12));
        store(out, _mm_packus_epi16(low, high));
    }
};
#endif

}  // namespace tarnwick
