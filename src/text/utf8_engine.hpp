// The transcoding passes of utf8.hpp, written once over a vector kind of
// utf8_vectors.hpp: blocks of ASCII go kWidth units a step, and so do other
// blocks where the vector kind offers a way (measuring UTF-8, decoding
// two-byte sequences, encoding code units); every other sequence goes one at
// a time.
// Everything is a member of a template, so that the AVX2 copy (compiled
// inside utf8_avx2.cpp's target region) is its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/interruption.hpp"
#include "text/utf8.hpp"

namespace tarnwick {

// A block of valid UTF-8 without sequences of four bytes, a sequence that it
// cuts off at its end left to the next block: where its sequences start, how
// many of its bytes they take, and whether any has three.
struct SequenceBlock {
    std::uint32_t starts = 0;
    std::size_t consumed = 0;
    bool threeBytes = false;  // whether any sequence has three bytes
};

// The passes over a text that one vector kind compiles.
struct Utf8Passes {
    Utf8Measure (*measure)(const std::uint8_t* p, const std::uint8_t* end);
    std::size_t (*copyAscii)(const std::uint8_t* p, const std::uint8_t* end, char* out);
    void (*decode)(const std::uint8_t* p, const std::uint8_t* end, CodePointRange range, void* units,
                   std::size_t count);
    Utf8Encoding (*encode)(const void* units, std::size_t count, unsigned unitBytes, char* out, std::size_t room);
    std::size_t (*encodedBytes)(const void* units, std::size_t count, unsigned unitBytes);
    Utf8Measure (*decodeMeasuring)(const std::uint8_t* p, const std::uint8_t* end, CodePointRange units, void* out);
    std::uint8_t (*largestByte)(const std::uint8_t* p, const std::uint8_t* end);
};

template <class V>
struct Utf8Engine {
    static constexpr std::size_t W = V::kWidth;

    static bool continuation(unsigned byte, unsigned lowest = 0x80, unsigned highest = 0xBF) {
        return byte >= lowest && byte <= highest;
    }

    // The length of the strictly valid sequence that starts with a byte at or
    // above 0x80 at p, widening range to its code point; 0 when invalid. The
    // second byte's bounds shut out overlong forms (after E0 and F0),
    // surrogates (after ED) and what lies above U+10FFFF (after F4).
    static std::size_t validSequence(const std::uint8_t* p, const std::uint8_t* end, unsigned& range) {
        const unsigned lead = p[0];
        const auto left = static_cast<std::size_t>(end - p);
        if (lead < 0xC2) return 0;
        if (lead < 0xE0) {
            if (left < 2 || !continuation(p[1])) return 0;
            if (lead >= 0xC4 && range < 2) range = 2;
            else if (range < 1) range = 1;
            return 2;
        }
        if (lead < 0xF0) {
            const unsigned lowest = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned highest = lead == 0xED ? 0x9F : 0xBF;
            if (left < 3 || !continuation(p[1], lowest, highest) || !continuation(p[2])) return 0;
            if (range < 2) range = 2;
            return 3;
        }
        if (lead < 0xF5) {
            const unsigned lowest = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned highest = lead == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || !continuation(p[1], lowest, highest) || !continuation(p[2]) || !continuation(p[3]))
                return 0;
            range = 3;
            return 4;
        }
        return 0;
    }

    static Utf8Measure measure(const std::uint8_t* p, const std::uint8_t* end, InterruptPoller& interrupts) {
        if constexpr (V::kMeasuresWhole) return V::measureWhole(p, end, interrupts);
        const auto size = static_cast<std::size_t>(end - p);
        std::size_t continuations = 0;
        unsigned range = 0;
        while (p < end) {
            if (static_cast<std::size_t>(end - p) >= W) {
                const std::uint64_t hits = V::highBits(p);
                interrupts.tick();
                if (hits == 0) {
                    p += W;
                    continue;
                }
                p += V::firstHit(hits);
            } else if (*p < 0x80) {
                ++p;
                continue;
            }
            do {
                const std::size_t length = validSequence(p, end, range);
                if (length == 0) return {};
                continuations += length - 1;
                p += length;
            } while (p < end && *p >= 0x80);
        }
        Utf8Measure measured;
        measured.valid = true;
        measured.range = static_cast<CodePointRange>(range);
        measured.codePoints = size - continuations;
        return measured;
    }

    // The code point of the valid sequence at p, which is length bytes long.
    static std::uint32_t decodeSequence(const std::uint8_t* p, std::size_t& length) {
        const std::uint32_t lead = p[0];
        if (lead < 0xE0) {
            length = 2;
            return (lead & 0x1F) << 6 | (p[1] & 0x3Fu);
        }
        if (lead < 0xF0) {
            length = 3;
            return (lead & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        }
        length = 4;
        return (lead & 0x07) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    }

    // out has room for exactly the text's code points. A whole block is
    // widened also when only its first units are ASCII, where there is room:
    // the units after them are written again by what follows.
    template <class Unit>
    static void decode(const std::uint8_t* p, const std::uint8_t* end, Unit* out, Unit* outEnd,
                       InterruptPoller& interrupts) {
        while (p < end) {
            // Sequences go one at a time to the end of the block that the vectors passed over, no further: the
            // next block may suit them.
            const std::uint8_t* oneByOneUntil = end;
            if (static_cast<std::size_t>(end - p) >= W) {
                const std::uint64_t hits = V::highBits(p);
                interrupts.tick();
                if (hits == 0) {
                    V::widen(p, out);
                    p += W;
                    out += W;
                    continue;
                }
                if constexpr (V::kDecodesBlocks) {
                    SequenceBlock block;
                    if (static_cast<std::size_t>(end - p) >= W + 8 && static_cast<std::size_t>(outEnd - out) >= W + 8 &&
                        V::sequenceBlock(p, block)) {
                        out = V::decodeSequenceBlock(p, block, out);
                        p += block.consumed;
                        continue;
                    }
                }
                const std::size_t ascii = V::firstHit(hits);
                if constexpr (V::kDecodesBlocks) oneByOneUntil = p + W;
                if (static_cast<std::size_t>(outEnd - out) >= W) {
                    V::widen(p, out);
                } else {
                    for (std::size_t i = 0; i < ascii; ++i) out[i] = p[i];
                }
                p += ascii;
                out += ascii;
            } else if (*p < 0x80) {
                *out++ = *p++;
                continue;
            }
            do {
                std::size_t length = 0;
                *out++ = static_cast<Unit>(decodeSequence(p, length));
                p += length;
            } while (p < oneByOneUntil && *p >= 0x80);
        }
    }

    // Null for a surrogate, which UTF-8 cannot hold.
    static std::uint8_t* encodeUnit(std::uint32_t unit, std::uint8_t* out) {
        if (unit < 0x80) {
            *out = static_cast<std::uint8_t>(unit);
            return out + 1;
        }
        if (unit < 0x800) {
            out[0] = static_cast<std::uint8_t>(0xC0 | unit >> 6);
            out[1] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
            return out + 2;
        }
        if (unit < 0x10000) {
            if ((unit & 0xF800) == 0xD800) return nullptr;
            out[0] = static_cast<std::uint8_t>(0xE0 | unit >> 12);
            out[1] = static_cast<std::uint8_t>(0x80 | (unit >> 6 & 0x3F));
            out[2] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
            return out + 3;
        }
        out[0] = static_cast<std::uint8_t>(0xF0 | unit >> 18);
        out[1] = static_cast<std::uint8_t>(0x80 | (unit >> 12 & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (unit >> 6 & 0x3F));
        out[3] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
        return out + 4;
    }

    template <class Unit>
    static std::uint8_t* encodeUnits(const Unit* p, const Unit* end, std::uint8_t* out) {
        for (; p < end && out != nullptr; ++p) out = encodeUnit(*p, out);
        return out;
    }

    // The first bit of two masks of 64 bits, the first of them the lower,
    // one of which is not zero. A choice would be a branch, mispredicted as
    // often as the stretches of ASCII are longer or shorter than 64 units.
    static std::size_t firstOfTwo(std::uint64_t low, std::uint64_t high) {
        constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
        const std::size_t inLow = static_cast<std::size_t>(__builtin_ctzll(low | kTop));
        const std::size_t inHigh = static_cast<std::size_t>(__builtin_ctzll(high | kTop));
        const std::size_t lowEmpty = low == 0;
        return inLow + ((1 + inHigh) & (0 - lowEmpty));
    }

    // Text that is not ASCII often comes in short stretches, words of other
    // scripts among markup, and a test per block for whether it is ASCII is
    // then mispredicted at nearly every change. So each step here stores the
    // next four blocks as if ASCII, keeps what is ASCII before the first unit
    // that is not, and encodes a block from that unit on with the vector
    // form, whatever its units: the one test left, for four whole blocks of
    // ASCII, holds for long stretches of either kind. False at a surrogate;
    // what is left at the end, or where out has no room for whole vectors,
    // is left to the caller.
    template <class Unit>
    static bool encodeStretches(const Unit*& p, const Unit* end, std::uint8_t*& out, std::uint8_t* outEnd,
                                InterruptPoller& interrupts) {
        while (static_cast<std::size_t>(end - p) >= 4 * W && static_cast<std::size_t>(outEnd - out) >= 4 * W + 16) {
            interrupts.tick(4);
            const std::uint64_t wide = V::narrowTwoBlocks(p, out);
            const std::uint64_t wideAfter = V::narrowTwoBlocks(p + 2 * W, out + 2 * W);
            if ((wide | wideAfter) == 0) {
                p += 4 * W;
                out += 4 * W;
                continue;
            }
            const std::size_t ascii = firstOfTwo(V::inUnitOrder(p, wide), V::inUnitOrder(p, wideAfter));
            p += ascii;
            out += ascii;
            // The room left after the ASCII may be too little for a whole block's vectors.
            if (static_cast<std::size_t>(end - p) < W || static_cast<std::size_t>(outEnd - out) < 4 * W + 16)
                return true;
            // Null leaves the block to the units one by one, which find what refused it.
            std::uint8_t* next = V::encodeBlock(p, out);
            out = next != nullptr ? next : encodeUnits(p, p + W, out);
            if (out == nullptr) return false;
            p += W;
        }
        return true;
    }

    // out has room up to outEnd, at least the form's length: the end of the
    // form, or null at a surrogate. A block that is not all ASCII goes in
    // vectors too where the vector kind can, which stores whole vectors past
    // the bytes it writes: only where there is room, so that nothing is
    // stored past outEnd.
    template <class Unit>
    static std::uint8_t* encode(const Unit* p, const Unit* end, std::uint8_t* out, std::uint8_t* outEnd,
                                InterruptPoller& interrupts) {
        if constexpr (V::kEncodesBlocks) {
            if (!encodeStretches(p, end, out, outEnd, interrupts)) return nullptr;
        }
        while (static_cast<std::size_t>(end - p) >= W) {
            interrupts.tick();
            if (V::ascii(p)) {
                V::narrow(p, out);
                out += W;
                p += W;
                continue;
            }
            if constexpr (V::kEncodesBlocks) {
                if (static_cast<std::size_t>(outEnd - out) >= 4 * W + 16) {
                    // Null leaves the block to the units one by one, which find what refused it.
                    if (std::uint8_t* next = V::encodeBlock(p, out)) {
                        out = next;
                        p += W;
                        continue;
                    }
                }
            }
            out = encodeUnits(p, p + W, out);
            if (out == nullptr) return nullptr;
            p += W;
        }
        return encodeUnits(p, end, out);
    }

    // The passes over a piece of a text, for units of a width known at run time.
    static Utf8Measure measurePiece(const std::uint8_t* p, const std::uint8_t* end) {
        InterruptPoller interrupts;
        return measure(p, end, interrupts);
    }

    static constexpr std::size_t kAsciiCopyStep = 4096;

    static std::size_t copyAsciiPiece(const std::uint8_t* p, const std::uint8_t* end, char* out) {
        InterruptPoller interrupts;
        const std::uint8_t* start = p;
        while (static_cast<std::size_t>(end - p) >= kAsciiCopyStep) {
            std::uint64_t high = 0;
            for (std::size_t i = 0; i < kAsciiCopyStep; i += W) high |= V::highBits(p + i);
            if (high != 0) return static_cast<std::size_t>(p - start);
            std::memcpy(out, p, kAsciiCopyStep);
            p += kAsciiCopyStep;
            out += kAsciiCopyStep;
            interrupts.tick(kAsciiCopyStep / W);
        }
        for (const std::uint8_t* q = p; q < end; ++q)
            if (*q >= 0x80) return static_cast<std::size_t>(p - start);
        std::memcpy(out, p, static_cast<std::size_t>(end - p));
        return static_cast<std::size_t>(end - start);
    }

    static void decodePiece(const std::uint8_t* p, const std::uint8_t* end, CodePointRange range, void* units,
                            std::size_t count) {
        InterruptPoller interrupts;
        switch (unitBytesOf(range)) {
            case 1: {
                auto* out = static_cast<std::uint8_t*>(units);
                if (range == CodePointRange::Ascii) {
                    std::memcpy(out, p, count);
                } else {
                    decode(p, end, out, out + count, interrupts);
                }
                break;
            }
            case 2: {
                auto* out = static_cast<std::uint16_t*>(units);
                decode(p, end, out, out + count, interrupts);
                break;
            }
            default: {
                auto* out = static_cast<std::uint32_t*>(units);
                decode(p, end, out, out + count, interrupts);
                break;
            }
        }
    }

    // pass(p, end) over count code units of unitBytes bytes each, read as units of that width.
    template <class Pass>
    static auto overUnits(const void* units, std::size_t count, unsigned unitBytes, Pass&& pass) {
        if (unitBytes == 1) {
            const auto* p = static_cast<const std::uint8_t*>(units);
            return pass(p, p + count);
        }
        if (unitBytes == 2) {
            const auto* p = static_cast<const std::uint16_t*>(units);
            return pass(p, p + count);
        }
        const auto* p = static_cast<const std::uint32_t*>(units);
        return pass(p, p + count);
    }

    static Utf8Encoding encodePiece(const void* units, std::size_t count, unsigned unitBytes, char* out,
                                    std::size_t room) {
        InterruptPoller interrupts;
        auto* bytes = reinterpret_cast<std::uint8_t*>(out);
        auto* bytesEnd = bytes + room;
        std::uint8_t* const formEnd = overUnits(units, count, unitBytes, [&](const auto* p, const auto* end) {
            return encode(p, end, bytes, bytesEnd, interrupts);
        });
        if (formEnd == nullptr) return {};
        Utf8Encoding encoded;
        encoded.encodable = true;
        encoded.bytes = static_cast<std::size_t>(formEnd - bytes);
        return encoded;
    }

    // Summed in lanes as wide as the units (at least 16 bits), which the
    // compiler adds in vectors without widening them: twice as fast as sums
    // of 32 bits for 16-bit units. A block is short enough that no lane can
    // overflow.
    template <class Unit>
    static std::size_t encodedBytesOf(const Unit* p, const Unit* end) {
        using Sum = std::conditional_t<sizeof(Unit) == 4, std::uint32_t, std::uint16_t>;
        constexpr std::size_t kBlockUnits = sizeof(Unit) == 2 ? std::size_t{1} << 14 : std::size_t{1} << 15;
        InterruptPoller interrupts;
        std::size_t bytes = static_cast<std::size_t>(end - p);
        while (p < end) {
            const Unit* blockEnd = p + std::min(kBlockUnits, static_cast<std::size_t>(end - p));
            Sum extra = 0;
            for (; p < blockEnd; ++p) {
                if constexpr (sizeof(Unit) == 1) {
                    extra += static_cast<Sum>(*p >= 0x80);
                } else if constexpr (sizeof(Unit) == 2) {
                    extra += static_cast<Sum>((*p >= 0x80) + (*p >= 0x800));
                } else {
                    extra += static_cast<Sum>((*p >= 0x80) + (*p >= 0x800) + (*p >= 0x10000));
                }
            }
            bytes += extra;
            interrupts.tick(static_cast<std::uint32_t>(kBlockUnits / W));
        }
        return bytes;
    }

    static std::size_t encodedBytesPiece(const void* units, std::size_t count, unsigned unitBytes) {
        return overUnits(units, count, unitBytes,
                         [](const auto* p, const auto* end) { return encodedBytesOf(p, end); });
    }

    // Where the vector kind cannot decode as it measures, the text is
    // measured first and decoded after.
    static Utf8Measure decodeMeasuringPiece(const std::uint8_t* p, const std::uint8_t* end, CodePointRange units,
                                            void* out) {
        if constexpr (V::kDecodesMeasuring) {
            switch (unitBytesOf(units)) {
                case 1: return V::decodeMeasuring(p, end, static_cast<std::uint8_t*>(out));
                case 2: return V::decodeMeasuring(p, end, static_cast<std::uint16_t*>(out));
                default: return V::decodeMeasuring(p, end, static_cast<std::uint32_t*>(out));
            }
        }
        const Utf8Measure measure = measurePiece(p, end);
        if (!measure.valid || measure.range > units) return {};
        // Narrower text goes into the wider units, as its code points fit them.
        const CodePointRange written = unitBytesOf(measure.range) == unitBytesOf(units) ? measure.range : units;
        decodePiece(p, end, written, out, measure.codePoints);
        return measure;
    }

    // A reduction that the compiler makes one of vectors of the kind the
    // engine is compiled for, with no test per byte.
    static std::uint8_t largestBytePiece(const std::uint8_t* p, const std::uint8_t* end) {
        std::uint8_t largest = 0;
        for (; p < end; ++p) largest = std::max(largest, *p);
        return largest;
    }

    static constexpr Utf8Passes kPasses = {measurePiece,      copyAsciiPiece,       decodePiece,     encodePiece,
                                           encodedBytesPiece, decodeMeasuringPiece, largestBytePiece};
};

}  // namespace tarnwick
