// Thirty-two units a step in AVX2 registers, the widest vector kind of the
// transcoding passes (see utf8_vectors.hpp for the operations). Only
// utf8_avx2.cpp includes this header, inside its target region.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/utf8_engine.hpp"

namespace tarnwick {

// Which bytes of a vector of forms to keep, and how many they are, by the
// lengths of the forms: a form in each lane of two bytes (eight of them, from
// a mask of the lanes whose form has two bytes) or of four (four of them, from
// a mask of the lanes from U+0080 on and one of those from U+0800 on). Forms
// begin at the lowest byte of their lane.
struct FormsKept {
    alignas(16) std::uint8_t keep[256][16];
    std::uint8_t length[256];
};

constexpr std::size_t formLength(unsigned lanes, unsigned laneBytes, unsigned lane) {
    if (laneBytes == 2) return 1 + (lanes >> lane & 1);
    return 1 + (lanes >> lane & 1) + (lanes >> (lane + 4) & 1);
}

constexpr FormsKept makeFormsKept(unsigned laneBytes) {
    FormsKept kept{};
    for (unsigned lanes = 0; lanes < 256; ++lanes) {
        unsigned n = 0;
        for (unsigned lane = 0; lane < 16 / laneBytes; ++lane) {
            for (std::size_t k = 0; k < formLength(lanes, laneBytes, lane); ++k)
                kept.keep[lanes][n++] = static_cast<std::uint8_t>(lane * laneBytes + k);
        }
        kept.length[lanes] = static_cast<std::uint8_t>(n);
        for (; n < 16; ++n) kept.keep[lanes][n] = 0x80;
    }
    return kept;
}

inline constexpr FormsKept kTwoByteFormsKept = makeFormsKept(2);

// Which bytes of eight 16-bit lanes to keep by a mask of the lanes to keep,
// and how many lanes those are.
constexpr FormsKept makeLanesKept() {
    FormsKept kept{};
    for (unsigned lanes = 0; lanes < 256; ++lanes) {
        unsigned n = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((lanes >> lane & 1) == 0) continue;
            kept.keep[lanes][n++] = static_cast<std::uint8_t>(2 * lane);
            kept.keep[lanes][n++] = static_cast<std::uint8_t>(2 * lane + 1);
        }
        kept.length[lanes] = static_cast<std::uint8_t>(n / 2);
        for (; n < 16; ++n) kept.keep[lanes][n] = 0x80;
    }
    return kept;
}

inline constexpr FormsKept kLanesKept = makeLanesKept();
inline constexpr FormsKept kThreeByteFormsKept = makeFormsKept(4);

struct Avx2Text {
    static constexpr std::size_t kWidth = 32;
    static constexpr bool kEncodesBlocks = true;
    static constexpr bool kDecodesBlocks = true;
    static constexpr bool kMeasuresWhole = true;
    static constexpr bool kDecodesMeasuring = true;

    static __m256i load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }
    static __m128i loadHalf(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
    static void store(void* at, __m256i block) { _mm256_storeu_si256(static_cast<__m256i*>(at), block); }

    static std::uint64_t highBits(const std::uint8_t* at) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(load(at)));
    }
    static std::size_t firstHit(std::uint64_t hits) { return static_cast<std::size_t>(__builtin_ctzll(hits)); }

    static void widen(const std::uint8_t* at, std::uint8_t* out) { store(out, load(at)); }
    static void widen(const std::uint8_t* at, std::uint16_t* out) {
        store(out, _mm256_cvtepu8_epi16(loadHalf(at)));
        store(out + 16, _mm256_cvtepu8_epi16(loadHalf(at + 16)));
    }
    static void widen(const std::uint8_t* at, std::uint32_t* out) {
        const __m128i low = loadHalf(at);
        const __m128i high = loadHalf(at + 16);
        store(out, _mm256_cvtepu8_epi32(low));
        store(out + 8, _mm256_cvtepu8_epi32(_mm_srli_si128(low, 8)));
        store(out + 16, _mm256_cvtepu8_epi32(high));
        store(out + 24, _mm256_cvtepu8_epi32(_mm_srli_si128(high, 8)));
    }

    static bool ascii(const std::uint8_t* at) { return highBits(at) == 0; }
    static bool ascii(const std::uint16_t* at) {
        return _mm256_testz_si256(_mm256_or_si256(load(at), load(at + 16)),
                                  _mm256_set1_epi16(static_cast<short>(0xFF80))) != 0;
    }
    static bool ascii(const std::uint32_t* at) {
        const __m256i all = _mm256_or_si256(_mm256_or_si256(load(at), load(at + 8)),
                                            _mm256_or_si256(load(at + 16), load(at + 24)));
        return _mm256_testz_si256(all, _mm256_set1_epi32(static_cast<int>(0xFFFFFF80u))) != 0;
    }

    static std::size_t sum64(__m256i lanes) {
        alignas(32) std::uint64_t each[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(each), lanes);
        return static_cast<std::size_t>(each[0] + each[1] + each[2] + each[3]);
    }

    static std::uint32_t maskOf(__m256i hits) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)); }
    static __m256i below(__m256i bytes, int bound) {
        return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(bound)), bytes);
    }

    // ---- measuring: every block checked by table lookups ----
    //
    // A sequence-by-sequence check costs a branch or more per code point in
    // text that is not ASCII. Here each byte is judged with the one before
    // it, all 32 of a block at once: three lookups, by the first byte's high
    // and low half and the second byte's high half, give flags for what the
    // pair could be wrong as, and a pair is wrong where all three agree. The
    // third and fourth bytes of longer sequences, which a pair cannot tell
    // from a stray continuation, are checked apart: a continuation after a
    // continuation must be one, and only one, of those.
    static constexpr std::uint8_t kTooShort = 1 << 0;      // a lead, then no continuation
    static constexpr std::uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation
    static constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0, then 80..9F
    static constexpr std::uint8_t kTooLarge = 1 << 3;      // F4, then 90..BF; F5 and above
    static constexpr std::uint8_t kSurrogate = 1 << 4;     // ED, then A0..BF
    static constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0 or C1
    static constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5 and above, then 80..8F
    static constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0, then 80..8F
    static constexpr std::uint8_t kTwoContinuations = 1 << 7;
    static constexpr std::uint8_t kAnyAfterLow = kTooShort | kTooLong | kTwoContinuations;

    static __m256i table(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                         std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::uint8_t b8, std::uint8_t b9,
                         std::uint8_t b10, std::uint8_t b11, std::uint8_t b12, std::uint8_t b13, std::uint8_t b14,
                         std::uint8_t b15) {
        const __m128i half = _mm_setr_epi8(static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2),
                                           static_cast<char>(b3), static_cast<char>(b4), static_cast<char>(b5),
                                           static_cast<char>(b6), static_cast<char>(b7), static_cast<char>(b8),
                                           static_cast<char>(b9), static_cast<char>(b10), static_cast<char>(b11),
                                           static_cast<char>(b12), static_cast<char>(b13), static_cast<char>(b14),
                                           static_cast<char>(b15));
        return _mm256_broadcastsi128_si256(half);
    }

    // The bytes of block shifted on by n, the last n of before coming first.
    template <int N>
    static __m256i shiftedOn(__m256i block, __m256i before) {
        return _mm256_alignr_epi8(block, _mm256_permute2x128_si256(before, block, 0x21), 16 - N);
    }

    static __m256i highHalves(__m256i bytes) {
        return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
    }

    // Non-zero where a byte of block is wrong, given the block before it.
    static __m256i blockErrors(__m256i block, __m256i before) {
        constexpr std::uint8_t kLead4 = kTooShort | kTooLarge | kTooLarge1000 | kOverlong4;
        const __m256i firstHigh =
            table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoContinuations,
                  kTwoContinuations, kTwoContinuations, kTwoContinuations, kTooShort | kOverlong2, kTooShort,
                  kTooShort | kOverlong3 | kSurrogate, kLead4);
        constexpr std::uint8_t kLarge = kAnyAfterLow | kTooLarge | kTooLarge1000;
        const __m256i firstLow =
            table(kAnyAfterLow | kOverlong3 | kOverlong2 | kOverlong4, kAnyAfterLow | kOverlong2, kAnyAfterLow,
                  kAnyAfterLow, kAnyAfterLow | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                  kLarge, kLarge | kSurrogate, kLarge, kLarge);
        constexpr std::uint8_t kContinuation = kTooLong | kOverlong2 | kTwoContinuations;
        const __m256i secondHigh =
            table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                  kContinuation | kOverlong3 | kTooLarge1000 | kOverlong4, kContinuation | kOverlong3 | kTooLarge,
                  kContinuation | kSurrogate | kTooLarge, kContinuation | kSurrogate | kTooLarge, kTooShort,
                  kTooShort, kTooShort, kTooShort);
        const __m256i first = shiftedOn<1>(block, before);
        const __m256i pairs = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(firstHigh, highHalves(first)),
                             _mm256_shuffle_epi8(firstLow, _mm256_and_si256(first, _mm256_set1_epi8(0x0F)))),
            _mm256_shuffle_epi8(secondHigh, highHalves(block)));
        // 0x80 and up where the byte two back is a lead of three or four bytes, or the one three back of four.
        const __m256i third = _mm256_subs_epu8(shiftedOn<2>(block, before), _mm256_set1_epi8(0xE0 - 0x80));
        const __m256i fourth = _mm256_subs_epu8(shiftedOn<3>(block, before), _mm256_set1_epi8(0xF0 - 0x80));
        const __m256i mustContinue =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
        return _mm256_xor_si256(mustContinue, pairs);
    }

    // Non-zero where a lead in the block's last three bytes needs more bytes than the block has left.
    static __m256i cutAtEnd(__m256i block) {
        const __m256i most = _mm256_setr_epi8(
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
        return _mm256_subs_epu8(block, most);
    }

    static Utf8Measure measureWhole(const std::uint8_t* p, const std::uint8_t* end, InterruptPoller& interrupts) {
        const auto size = static_cast<std::size_t>(end - p);
        __m256i errors = _mm256_setzero_si256();
        __m256i before = _mm256_setzero_si256();
        __m256i cut = _mm256_setzero_si256();
        __m256i largest = _mm256_setzero_si256();
        // Continuations counted in each byte lane, which holds up to 255 of
        // them, and summed into 64-bit lanes before any can overflow: the
        // loop leaves at most 252 uncounted, and the last two blocks add two.
        __m256i laneCounts = _mm256_setzero_si256();
        __m256i counts = _mm256_setzero_si256();
        unsigned blocksCounted = 0;
        auto addUpCounts = [&]() __attribute__((always_inline)) {
            counts = _mm256_add_epi64(counts, _mm256_sad_epu8(laneCounts, _mm256_setzero_si256()));
            laneCounts = _mm256_setzero_si256();
            blocksCounted = 0;
        };
        auto check = [&](__m256i block) __attribute__((always_inline)) {
            errors = _mm256_or_si256(errors, blockErrors(block, before));
            largest = _mm256_max_epu8(largest, block);
            laneCounts = _mm256_sub_epi8(laneCounts, below(block, -64));
            cut = cutAtEnd(block);
            before = block;
        };
        // Two blocks a step, passed over when both are ASCII; where text that
        // is not ASCII comes and goes, a test per block would be mispredicted
        // every few blocks.
        for (; static_cast<std::size_t>(end - p) >= 2 * kWidth; p += 2 * kWidth) {
            interrupts.tick(2);
            const __m256i first = load(p);
            const __m256i second = load(p + kWidth);
            if (_mm256_movemask_epi8(_mm256_or_si256(first, second)) == 0) {
                errors = _mm256_or_si256(errors, cut);  // a sequence the ASCII cuts short
                cut = _mm256_setzero_si256();
                before = second;
                continue;
            }
            check(first);
            check(second);
            if ((blocksCounted += 2) >= 254) addUpCounts();
        }
        if (static_cast<std::size_t>(end - p) >= kWidth) {
            check(load(p));
            p += kWidth;
        }
        // The rest, and after it nothing: a sequence cut off by the end meets ASCII.
        alignas(32) std::uint8_t rest[kWidth] = {};
        std::memcpy(rest, p, static_cast<std::size_t>(end - p));
        check(load(rest));
        errors = _mm256_or_si256(errors, cut);
        if (_mm256_testz_si256(errors, errors) == 0) return {};
        addUpCounts();
        Utf8Measure measured;
        measured.valid = true;
        measured.range = rangeOfLargestByte(largestByte(largest));
        measured.codePoints = size - sum64(counts);
        return measured;
    }

    // The widest lead of a valid text tells its range: C2 and C3 start
    // U+0080..U+00FF, up to EF the rest of the BMP.
    static CodePointRange rangeOfLargestByte(unsigned top) {
        return top < 0x80    ? CodePointRange::Ascii
               : top <= 0xC3 ? CodePointRange::Latin1
               : top <= 0xEF ? CodePointRange::Bmp
                             : CodePointRange::All;
    }

    static unsigned largestByte(__m256i bytes) {
        __m128i most = _mm_max_epu8(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        most = _mm_max_epu8(most, _mm_srli_si128(most, 8));
        most = _mm_max_epu8(most, _mm_srli_si128(most, 4));
        most = _mm_max_epu8(most, _mm_srli_si128(most, 2));
        most = _mm_max_epu8(most, _mm_srli_si128(most, 1));
        return static_cast<unsigned>(_mm_cvtsi128_si32(most) & 0xFF);
    }

    // Bytes compared as signed: ASCII is 0..127, continuation bytes (80..BF)
    // below -64, leads of two bytes (C2..DF) below -32, of three (E0..EF)
    // below -16, of four (F0..F4) from -16 on.
    static bool sequenceBlock(const std::uint8_t* at, SequenceBlock& block) {
        const __m256i bytes = load(at);
        const std::uint32_t high = maskOf(bytes);
        if ((high & ~maskOf(below(bytes, -16))) != 0) return false;
        const std::uint32_t continuations = maskOf(below(bytes, -64));
        const std::uint32_t leads = high & ~continuations;
        const std::uint32_t threeByteLeads = leads & ~maskOf(below(bytes, -32));
        // One or two sequences of three bytes among the rest go faster one at a time.
        const std::uint32_t beyondFirst = threeByteLeads & (threeByteLeads - 1);
        if (threeByteLeads != 0 && (beyondFirst & (beyondFirst - 1)) == 0) return false;
        // The text is valid, so a lead in the last byte, or one of three bytes in the last two, is cut off.
        const std::size_t cut = leads >> 31 != 0 ? 1 : (threeByteLeads >> 30 & 1) != 0 ? 2 : 0;
        block.consumed = kWidth - cut;
        block.starts = ~continuations & (0xFFFFFFFFu >> cut);
        block.threeBytes = threeByteLeads != 0;
        return true;
    }

    static void storeUnits(__m128i units, std::uint8_t* out) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
    }
    static void storeUnits(__m128i units, std::uint16_t* out) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
    }
    static void storeUnits(__m128i units, std::uint32_t* out) {
        store(out, _mm256_cvtepu16_epi32(units));
    }

    // Sixteen bytes a step: the code point of the sequence that starts at
    // each byte (read with the bytes after it), kept where one starts, eight
    // lanes to a shuffle.
    template <bool kThreeBytes, class Unit>
    static Unit* decodeSequences(const std::uint8_t* at, std::uint32_t starts, Unit* out) {
        const __m256i low6 = _mm256_set1_epi16(0x3F);
        for (unsigned k = 0; k < kWidth; k += 16) {
            const __m256i first = _mm256_cvtepu8_epi16(loadHalf(at + k));
            const __m256i second = _mm256_and_si256(_mm256_cvtepu8_epi16(loadHalf(at + k + 1)), low6);
            __m256i units =
                _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(first, _mm256_set1_epi16(0x1F)), 6), second);
            if constexpr (kThreeBytes) {
                const __m256i third = _mm256_and_si256(_mm256_cvtepu8_epi16(loadHalf(at + k + 2)), low6);
                // The shift keeps the lead's low four bits.
                const __m256i three = _mm256_or_si256(_mm256_slli_epi16(first, 12),
                                                      _mm256_or_si256(_mm256_slli_epi16(second, 6), third));
                units = _mm256_blendv_epi8(units, three, _mm256_cmpgt_epi16(first, _mm256_set1_epi16(0xDF)));
            }
            units = _mm256_blendv_epi8(units, first, _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), first));
            const unsigned low = starts >> k & 0xFF;
            const unsigned high = starts >> (k + 8) & 0xFF;
            const __m256i lowKeep = _mm256_castsi128_si256(loadHalf(kLanesKept.keep[low]));
            const __m256i kept =
                _mm256_shuffle_epi8(units, _mm256_inserti128_si256(lowKeep, loadHalf(kLanesKept.keep[high]), 1));
            storeUnits(_mm256_castsi256_si128(kept), out);
            out += kLanesKept.length[low];
            storeUnits(_mm256_extracti128_si256(kept, 1), out);
            out += kLanesKept.length[high];
        }
        return out;
    }
    template <class Unit>
    static Unit* decodeSequenceBlock(const std::uint8_t* at, const SequenceBlock& block, Unit* out) {
        if (block.threeBytes) return decodeSequences<true>(at, block.starts, out);
        return decodeSequences<false>(at, block.starts, out);
    }

    // ---- decoding as it measures: one pass over the text ----
    //
    // The blocks follow each other as the measure's do, so that each is
    // judged with the one before it. Every byte that is not a continuation
    // starts a code point, whose units are stored whatever block its
    // sequence ends in: a block that starts with the continuations of a
    // sequence from the block before has no start there. What is decoded
    // from a text that turns out not to be valid, or that needs wider units,
    // is thrown away; until then it stays within one unit a byte.

    // The code points that start in a block of kWidth bytes, read with up to
    // kReadPastBlock bytes after it (the rest of a sequence of four bytes
    // that starts in its last byte), stored at out: the end of them. A block
    // with a sequence of four bytes goes one code point at a time.
    static constexpr std::size_t kReadPastBlock = 3;
    template <class Unit>
    static Unit* decodeStarts(const std::uint8_t* at, __m256i bytes, Unit* out) {
        const std::uint32_t high = maskOf(bytes);
        const std::uint32_t starts = ~maskOf(below(bytes, -64));
        const std::uint32_t threeOrFour = high & ~maskOf(below(bytes, -32));
        if (threeOrFour == 0) return decodeSequences<false>(at, starts, out);
        if ((high & ~maskOf(below(bytes, -16))) == 0) return decodeSequences<true>(at, starts, out);
        for (std::uint32_t left = starts; left != 0; left &= left - 1)
            *out++ = static_cast<Unit>(codePointAt(at + __builtin_ctz(left)));
        return out;
    }
    // The code point that starts at a byte of a valid text.
    static std::uint32_t codePointAt(const std::uint8_t* at) {
        std::size_t length = 0;
        return at[0] < 0x80 ? at[0] : Utf8Engine<Avx2Text>::decodeSequence(at, length);
    }

    // The text's measure, having decoded it into units of Unit with room for
    // one a byte; not valid where the text is not, or where its widest code
    // point does not fit Unit.
    template <class Unit>
    static Utf8Measure decodeMeasuring(const std::uint8_t* p, const std::uint8_t* end, Unit* out) {
        // Its own poller, which the loop can keep in a register: one the
        // caller passed would be stored back at every block.
        InterruptPoller interrupts;
        constexpr unsigned kFirstTooWideLead = sizeof(Unit) == 1 ? 0xC4 : sizeof(Unit) == 2 ? 0xF0 : 0x100;
        Unit* const start = out;
        __m256i errors = _mm256_setzero_si256();
        __m256i before = _mm256_setzero_si256();
        __m256i cut = _mm256_setzero_si256();
        __m256i largest = _mm256_setzero_si256();
        for (; static_cast<std::size_t>(end - p) >= kWidth + kReadPastBlock; p += kWidth) {
            interrupts.tick();
            const __m256i block = load(p);
            if (_mm256_movemask_epi8(block) == 0) {
                errors = _mm256_or_si256(errors, cut);  // a sequence the ASCII cuts short
                cut = _mm256_setzero_si256();
                // The next block is judged alike after any block of ASCII.
                before = block;
                widen(p, out);
                out += kWidth;
                // A run of ASCII goes on two blocks a step, with one test for both.
                while (static_cast<std::size_t>(end - p) >= 3 * kWidth + kReadPastBlock) {
                    const __m256i pair = _mm256_or_si256(load(p + kWidth), load(p + 2 * kWidth));
                    if (_mm256_movemask_epi8(pair) != 0) break;
                    widen(p + kWidth, out);
                    widen(p + 2 * kWidth, out + kWidth);
                    out += 2 * kWidth;
                    p += 2 * kWidth;
                    interrupts.tick(2);
                }
                continue;
            }
            errors = _mm256_or_si256(errors, blockErrors(block, before));
            largest = _mm256_max_epu8(largest, block);
            cut = cutAtEnd(block);
            before = block;
            out = decodeStarts(p, block, out);
        }
        // The rest, shorter than a block and what it may read past, and
        // after it nothing: a sequence cut off by the end meets ASCII.
        alignas(32) std::uint8_t rest[2 * kWidth] = {};
        const auto left = static_cast<std::size_t>(end - p);
        std::memcpy(rest, p, left);
        for (std::size_t k = 0; k < left; k += kWidth) {
            const __m256i block = load(rest + k);
            errors = _mm256_or_si256(errors, blockErrors(block, before));
            largest = _mm256_max_epu8(largest, block);
            cut = cutAtEnd(block);
            before = block;
        }
        errors = _mm256_or_si256(errors, cut);
        if (_mm256_testz_si256(errors, errors) == 0) return {};
        const unsigned top = largestByte(largest);
        if (top >= kFirstTooWideLead) return {};
        for (std::size_t i = 0; i < left; ++i) {
            if (!continuation(rest[i])) *out++ = static_cast<Unit>(codePointAt(rest + i));
        }
        Utf8Measure measured;
        measured.valid = true;
        measured.range = rangeOfLargestByte(top);
        measured.codePoints = static_cast<std::size_t>(out - start);
        return measured;
    }
    static bool continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

    static std::uint8_t* storeKept(__m256i forms, const FormsKept& kept, unsigned lowLanes, unsigned highLanes,
                                   std::uint8_t* out) {
        const __m256i lowKeep = _mm256_castsi128_si256(loadHalf(kept.keep[lowLanes]));
        const __m256i keep = _mm256_inserti128_si256(lowKeep, loadHalf(kept.keep[highLanes]), 1);
        const __m256i packed = _mm256_shuffle_epi8(forms, keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        out += kept.length[lowLanes];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(packed, 1));
        return out + kept.length[highLanes];
    }
    // The forms of units below U+0800 in 16-bit lanes, side by side: the
    // unit itself where it is ASCII (wide clear), else its lead and its
    // trailing byte.
    static __m256i twoByteForms(__m256i units, __m256i wide) {
        // The shifts keep the low six bits of the unit for the trailing byte
        // and need no mask that the compiler would make again each step.
        const __m256i trail = _mm256_srli_epi16(_mm256_slli_epi16(units, 10), 2);
        const __m256i two = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(units, 6), trail),
                                            _mm256_set1_epi16(static_cast<short>(0x80C0)));
        return _mm256_blendv_epi8(units, two, wide);
    }
    // Where units below U+0800 take two bytes: where they have a bit above the low seven.
    static __m256i twoByteLanes(__m256i units) {
        return _mm256_cmpgt_epi16(_mm256_srli_epi16(units, 7), _mm256_setzero_si256());
    }
    // Sixteen units below U+0800 in 16-bit lanes, packed by one shuffle per
    // eight of them.
    static std::uint8_t* encodeTwoByteHalf(__m256i units, std::uint8_t* out) {
        const __m256i wide = twoByteLanes(units);
        // Within each 128-bit half the pack puts a byte per lane in the low eight.
        const auto lanes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(wide, wide)));
        return storeKept(twoByteForms(units, wide), kTwoByteFormsKept, lanes & 0xFF, lanes >> 16 & 0xFF, out);
    }
    // Thirty-two units below U+0800, the first sixteen in low: one mask of
    // the two-byte lanes for both.
    static std::uint8_t* encodeTwoByteBlock(__m256i low, __m256i high, std::uint8_t* out) {
        const __m256i wideLow = twoByteLanes(low);
        const __m256i wideHigh = twoByteLanes(high);
        // Its bytes are for units 0-7, 16-23, 8-15 and 24-31, the pack working within each 128-bit half.
        const auto lanes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(wideLow, wideHigh)));
        out = storeKept(twoByteForms(low, wideLow), kTwoByteFormsKept, lanes & 0xFF, lanes >> 16 & 0xFF, out);
        return storeKept(twoByteForms(high, wideHigh), kTwoByteFormsKept, lanes >> 8 & 0xFF, lanes >> 24, out);
    }
    // Eight units below U+10000 in 32-bit lanes, likewise.
    static std::uint8_t* encodeThreeByteEight(__m256i units, std::uint8_t* out) {
        const __m256i low6 = _mm256_set1_epi32(0x3F);
        const __m256i from80 = _mm256_cmpgt_epi32(units, _mm256_set1_epi32(0x7F));
        const __m256i from800 = _mm256_cmpgt_epi32(units, _mm256_set1_epi32(0x7FF));
        const __m256i last = _mm256_or_si256(_mm256_and_si256(units, low6), _mm256_set1_epi32(0x80));
        const __m256i middle =
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(units, 6), low6), _mm256_set1_epi32(0x80));
        const __m256i two = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(units, 6), _mm256_set1_epi32(0xC0)),
                                            _mm256_slli_epi32(last, 8));
        const __m256i three =
            _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(units, 12), _mm256_set1_epi32(0xE0)),
                            _mm256_or_si256(_mm256_slli_epi32(middle, 8), _mm256_slli_epi32(last, 16)));
        const __m256i forms = _mm256_blendv_epi8(units, _mm256_blendv_epi8(two, three, from800), from80);
        const auto wide = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(from80)));
        const auto wider = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(from800)));
        return storeKept(forms, kThreeByteFormsKept, (wide & 0xF) | (wider & 0xF) << 4, wide >> 4 | (wider & 0xF0),
                         out);
    }
    // Sixteen units below U+10000 in 16-bit lanes: null when one is a
    // surrogate, which the caller refuses. Each half is judged on its own,
    // since text that is not ASCII often fills only part of a block.
    static std::uint8_t* encodeBmpHalf(__m256i half, std::uint8_t* out) {
        if (_mm256_testz_si256(half, _mm256_set1_epi16(static_cast<short>(0xFF80))) != 0) {
            const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            return out + 16;
        }
        const __m256i from800 = _mm256_set1_epi16(static_cast<short>(0xF800));
        if (_mm256_testz_si256(half, from800) != 0) return encodeTwoByteHalf(half, out);
        const __m256i surrogates =
            _mm256_cmpeq_epi16(_mm256_and_si256(half, from800), _mm256_set1_epi16(static_cast<short>(0xD800)));
        if (_mm256_testz_si256(surrogates, surrogates) == 0) return nullptr;
        out = encodeThreeByteEight(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(half)), out);
        return encodeThreeByteEight(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(half, 1)), out);
    }
    // kWidth units below U+10000 in 16-bit lanes, the first sixteen in low.
    // Below U+0800 the whole block takes the two-byte path, which is right
    // for ASCII units too: where ASCII and two-byte forms alternate, a test
    // per half would be mispredicted at each change.
    static std::uint8_t* encodeBmpBlock(__m256i low, __m256i high, std::uint8_t* out) {
        if (_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_set1_epi16(static_cast<short>(0xF800))) != 0)
            return encodeTwoByteBlock(low, high, out);
        out = encodeBmpHalf(low, out);
        return out == nullptr ? nullptr : encodeBmpHalf(high, out);
    }
    static std::uint8_t* encodeBlock(const std::uint8_t* at, std::uint8_t* out) {
        const __m256i low = _mm256_cvtepu8_epi16(loadHalf(at));
        const __m256i high = _mm256_cvtepu8_epi16(loadHalf(at + 16));
        return encodeBmpBlock(low, high, out);
    }
    static std::uint8_t* encodeBlock(const std::uint16_t* at, std::uint8_t* out) {
        return encodeBmpBlock(load(at), load(at + 16), out);
    }
    static std::uint8_t* encodeBlock(const std::uint32_t* at, std::uint8_t* out) {
        const __m256i all = _mm256_or_si256(_mm256_or_si256(load(at), load(at + 8)),
                                            _mm256_or_si256(load(at + 16), load(at + 24)));
        if (_mm256_testz_si256(all, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u))) == 0) return nullptr;
        // Below U+10000 the packs, which work within each 128-bit half, keep every unit.
        const __m256i low = _mm256_permute4x64_epi64(_mm256_packus_epi32(load(at), load(at + 8)), 0xD8);
        const __m256i high = _mm256_permute4x64_epi64(_mm256_packus_epi32(load(at + 16), load(at + 24)), 0xD8);
        return encodeBmpBlock(low, high, out);
    }

    // Two blocks of units stored as bytes, each unit up to U+00FF as itself
    // (so that the ASCII among them are right) and every other as one at or
    // above 0x80: a bit per unit from U+0080 on.
    static std::uint64_t narrowTwoBlocks(const std::uint8_t* at, std::uint8_t* out) {
        return storeNarrowed(load(at), load(at + kWidth), out);
    }
    // For 16-bit units the mask is taken before the pack's halves are put in
    // order: the next step starts where the mask says, so everything that
    // the mask waits for, each step waits for too, and a few scalar
    // operations (inUnitOrder) are quicker than the permutation.
    static std::uint64_t narrowTwoBlocks(const std::uint16_t* at, std::uint8_t* out) {
        const __m256i first = saturatedBytes(load(at), load(at + 16));
        const __m256i second = saturatedBytes(load(at + 32), load(at + 48));
        store(out, _mm256_permute4x64_epi64(first, 0xD8));
        store(out + kWidth, _mm256_permute4x64_epi64(second, 0xD8));
        return maskOf(first) | static_cast<std::uint64_t>(maskOf(second)) << 32;
    }
    // The mask of narrowTwoBlocks in the order of the units, needed only
    // where it is not empty. For 16-bit units it comes in the order of the
    // pack: bytes for units 0-7, 16-23, 8-15 and 24-31 of each block.
    static std::uint64_t inUnitOrder(const std::uint8_t*, std::uint64_t mask) { return mask; }
    static std::uint64_t inUnitOrder(const std::uint32_t*, std::uint64_t mask) { return mask; }
    static std::uint64_t inUnitOrder(const std::uint16_t*, std::uint64_t packOrder) {
        // The bits of the second and third bytes of each half swapped, by what differs between them.
        constexpr std::uint64_t kSecondBytes = 0x0000FF000000FF00u;
        const std::uint64_t differing = (packOrder ^ packOrder >> 8) & kSecondBytes;
        return packOrder ^ differing ^ differing << 8;
    }
    static std::uint64_t narrowTwoBlocks(const std::uint32_t* at, std::uint8_t* out) {
        return storeNarrowed(saturatedBytes(at), saturatedBytes(at + 32), out);
    }
    static std::uint64_t storeNarrowed(__m256i first, __m256i second, std::uint8_t* out) {
        store(out, first);
        store(out + kWidth, second);
        return maskOf(first) | static_cast<std::uint64_t>(maskOf(second)) << 32;
    }
    // Sixteen-bit units as bytes, those above 0xFF as 0xFF (the pack alone,
    // which is signed, would make those from U+8000 on zero), in the order of
    // the pack, which works within each 128-bit half.
    static __m256i saturatedBytes(__m256i low, __m256i high) {
        const __m256i most = _mm256_set1_epi16(0xFF);
        return _mm256_packus_epi16(_mm256_min_epu16(low, most), _mm256_min_epu16(high, most));
    }
    // A block of 32-bit units likewise, in order. Below U+110000 they are
    // positive, so the first pack keeps each that fits 16 bits and makes
    // every other 0xFFFF.
    static __m256i saturatedBytes(const std::uint32_t* at) {
        const __m256i bytes = saturatedBytes(_mm256_packus_epi32(load(at), load(at + 8)),
                                             _mm256_packus_epi32(load(at + 16), load(at + 24)));
        return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    static void narrow(const std::uint8_t* at, std::uint8_t* out) { store(out, load(at)); }
    // The packs work within each 128-bit half, so the halves are put back in order.
    static void narrow(const std::uint16_t* at, std::uint8_t* out) {
        store(out, _mm256_permute4x64_epi64(_mm256_packus_epi16(load(at), load(at + 16)), 0xD8));
    }
    static void narrow(const std::uint32_t* at, std::uint8_t* out) {
        const __m256i low = _mm256_packs_epi32(load(at), load(at + 8));
        const __m256i high = _mm256_packs_epi32(load(at + 16), load(at + 24));
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        store(out, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order));
    }
};

}  // namespace tarnwick
