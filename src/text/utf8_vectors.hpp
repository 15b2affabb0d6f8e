// The vector kinds of the transcoding passes (utf8_engine.hpp) that every
// build has: eight units in general-purpose registers, and sixteen in SSE2
// registers on x86-64; utf8_vectors_avx2.hpp adds thirty-two. Each step takes
// kWidth units of input, of whatever width:
//   highBits(bytes)      a hit per byte at or above 0x80, found by firstHit;
//   widen(bytes, out)    kWidth bytes below 0x80 stored as units of out's width;
//   ascii(units)         whether all kWidth units are below 0x80;
//   narrow(units, out)   kWidth units below 0x80 stored as bytes.
// Where kDecodesBlocks, also
//   sequenceBlock(bytes, block)   whether the kWidth bytes of a valid text
//        begin a SequenceBlock (utf8_engine.hpp), filling block;
//   decodeSequenceBlock(bytes, block, out)   its code points stored at out as
//        units of out's width with whole vectors (up to 8 units past their
//        end, reading up to 8 bytes past the block): the end of them.
// Where kEncodesBlocks, also
//   encodeBlock(units, out)   the UTF-8 form of kWidth units, ASCII or not,
//        stored at out with whole vectors (up to 16 bytes past its end): the
//        end of the form, or null when the block holds a unit that the vector
//        form leaves to the caller (a surrogate among them);
//   narrowTwoBlocks(units, out)   2 * kWidth units stored as bytes, those
//        below U+0080 as themselves and every other as a byte at or above
//        0x80: a bit per unit from U+0080 on, in an order of the kind's own;
//   inUnitOrder(units, mask)   that mask with the first unit's bit lowest.
// Where kDecodesMeasuring, also
//   decodeMeasuring(bytes, end, out)   the measure of a text,
//        having decoded it in the same pass into units of out's width, with
//        room for one a byte: not valid where the text is not, or where a
//        code point is wider than out's units.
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
    static constexpr bool kEncodesBlocks = false;
    static constexpr bool kDecodesBlocks = false;
    static constexpr bool kMeasuresWhole = false;
    static constexpr bool kDecodesMeasuring = false;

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
    static constexpr bool kEncodesBlocks = false;
    static constexpr bool kDecodesBlocks = false;
    static constexpr bool kMeasuresWhole = false;
    static constexpr bool kDecodesMeasuring = false;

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
