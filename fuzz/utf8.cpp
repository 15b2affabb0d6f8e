// Runs the transcoders of every vector kind against each other and against a
// plain encoder. The first byte chooses the width of the code units the rest
// is read as (1, 2 or 4 bytes; four-byte units are taken modulo 0x110000, as
// a str holds no more): their UTF-8 form must be what the plain encoder
// gives, also in room for the form alone, its length counted alike, and
// surrogates refused alike. The bytes after the first, read as UTF-8,
// must be measured alike by every kind; when valid, decoded alike, and the
// code points encoded again must give those bytes back; their largest byte,
// found alike by every kind, tells the range of the widest code point.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.hpp"
#include "text/utf8_engine.hpp"
#include "text/utf8_vectors.hpp"

namespace tarnwick {
// Compiled for AVX2 in text/utf8_avx2.cpp.
const Utf8Passes& utf8PassesAvx2();
}  // namespace tarnwick

using namespace tarnwick;

namespace {

struct Kind {
    const char* name;
    const Utf8Passes* passes;
};

std::vector<Kind> kinds() {
    std::vector<Kind> all{{"scalar", &Utf8Engine<SwarText>::kPasses}};
#if defined(__x86_64__)
    all.push_back({"sse2", &Utf8Engine<Sse2Text>::kPasses});
    if (__builtin_cpu_supports("avx2")) all.push_back({"avx2", &utf8PassesAvx2()});
#endif
    return all;
}

[[noreturn]] void broken(const char* rule, const char* kind) {
    std::fprintf(stderr, "broken rule: %s (%s)\n", rule, kind);
    std::abort();
}

// The plain encoder: false at a surrogate.
bool plainEncode(const std::vector<std::uint32_t>& codePoints, std::string& out) {
    for (const std::uint32_t c : codePoints) {
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

std::uint32_t unitAt(const std::vector<std::uint8_t>& units, unsigned unitBytes, std::size_t i) {
    if (unitBytes == 1) return units[i];
    if (unitBytes == 2) {
        std::uint16_t unit;
        std::memcpy(&unit, units.data() + 2 * i, 2);
        return unit;
    }
    std::uint32_t unit;
    std::memcpy(&unit, units.data() + 4 * i, 4);
    return unit;
}

void checkEncoding(const std::vector<Kind>& all, const std::uint8_t* data, std::size_t size) {
    constexpr unsigned kWidths[] = {1, 2, 4};
    const unsigned unitBytes = kWidths[data[0] % 3];
    const std::size_t count = (size - 1) / unitBytes;
    // Exactly the units, so that the sanitizer sees any read past them.
    std::vector<std::uint8_t> units(data + 1, data + 1 + count * unitBytes);
    std::vector<std::uint32_t> codePoints(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t unit = unitAt(units, unitBytes, i);
        if (unitBytes == 4) {
            unit %= 0x110000;
            std::memcpy(units.data() + 4 * i, &unit, 4);
        }
        codePoints[i] = unit;
    }
    std::string expected;
    const bool encodable = plainEncode(codePoints, expected);
    for (const Kind& kind : all) {
        // Exactly the room promised, so that the sanitizer sees any write past it.
        std::vector<char> out(mostUtf8BytesOf(count, unitBytes) + (count == 0 ? 1 : 0));
        const Utf8Encoding encoded = kind.passes->encode(units.data(), count, unitBytes, out.data(), out.size());
        if (encoded.encodable != encodable) broken("a surrogate refuses the text, and only a surrogate", kind.name);
        const std::size_t counted = kind.passes->encodedBytes(units.data(), count, unitBytes);
        if (counted != all[0].passes->encodedBytes(units.data(), count, unitBytes))
            broken("every kind counts the form's bytes alike", kind.name);
        if (!encodable) continue;
        if (std::string(out.data(), encoded.bytes) != expected) broken("the form is the plain encoder's", kind.name);
        if (counted != expected.size()) broken("the form's bytes are counted", kind.name);
        // Room for the form alone: a store past it is the sanitizer's to see.
        std::vector<char> exact(expected.size() + (expected.empty() ? 1 : 0));
        const Utf8Encoding within = kind.passes->encode(units.data(), count, unitBytes, exact.data(), counted);
        if (!within.encodable || std::string(exact.data(), within.bytes) != expected)
            broken("the form in room for it alone is the plain encoder's", kind.name);
    }
}

// Decoding as it measures, into units of each width with room for exactly
// one a byte: the measure's own verdict and the same code points where they
// fit the units, and no verdict of valid where they do not.
void checkDecodingMeasuring(const std::vector<Kind>& all, const std::vector<std::uint8_t>& text,
                            const Utf8Measure& first, const std::vector<std::uint32_t>& codePoints) {
    constexpr CodePointRange kUnits[] = {CodePointRange::Latin1, CodePointRange::Bmp, CodePointRange::All};
    for (const Kind& kind : all) {
        for (const CodePointRange units : kUnits) {
            const unsigned unitBytes = unitBytesOf(units);
            std::vector<std::uint8_t> out(text.size() * unitBytes);
            const Utf8Measure measure =
                kind.passes->decodeMeasuring(text.data(), text.data() + text.size(), units, out.data());
            const bool fits = first.valid && first.range <= units;
            if (measure.valid != fits) broken("decoding as it measures judges as the measure does", kind.name);
            if (!fits) continue;
            if (measure.range != first.range || measure.codePoints != first.codePoints)
                broken("decoding as it measures measures alike", kind.name);
            for (std::size_t i = 0; i < measure.codePoints; ++i) {
                if (unitAt(out, unitBytes, i) != codePoints[i])
                    broken("decoding as it measures decodes alike", kind.name);
            }
        }
    }
}

void checkDecoding(const std::vector<Kind>& all, const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        // An empty view that points at nothing is valid ASCII of no code points.
        const Utf8Measure empty = measureUtf8(std::string_view());
        if (!empty.valid || empty.range != CodePointRange::Ascii || empty.codePoints != 0)
            broken("an empty text is valid ASCII of no code points", "any");
        return;  // the module decodes short texts through the interpreter
    }
    const std::vector<std::uint8_t> text(data, data + size);
    const Utf8Measure first = all[0].passes->measure(text.data(), text.data() + size);
    std::vector<std::uint32_t> firstCodePoints;
    const std::uint8_t largest = *std::max_element(text.begin(), text.end());
    for (const Kind& kind : all) {
        if (kind.passes->largestByte(text.data(), text.data() + size) != largest)
            broken("the largest byte is the largest byte", kind.name);
        const Utf8Measure measure = kind.passes->measure(text.data(), text.data() + size);
        if (measure.valid != first.valid) broken("every kind judges validity alike", kind.name);
        if (!measure.valid) continue;
        if (rangeOfLargestByte(largest) != measure.range)
            broken("the largest byte of valid text tells its range", kind.name);
        if (measure.range != first.range || measure.codePoints != first.codePoints)
            broken("every kind measures alike", kind.name);
        const unsigned unitBytes = unitBytesOf(measure.range);
        std::vector<std::uint8_t> units(measure.codePoints * unitBytes + (measure.codePoints == 0 ? 1 : 0));
        kind.passes->decode(text.data(), text.data() + size, measure.range, units.data(), measure.codePoints);
        std::vector<std::uint32_t> codePoints(measure.codePoints);
        std::uint32_t widest = 0;
        for (std::size_t i = 0; i < measure.codePoints; ++i) {
            codePoints[i] = unitAt(units, unitBytes, i);
            if (codePoints[i] > widest) widest = codePoints[i];
        }
        if (widest > largestCodePointOf(measure.range) ||
            (measure.range != CodePointRange::Ascii &&
             widest <= largestCodePointOf(static_cast<CodePointRange>(static_cast<unsigned>(measure.range) - 1))))
            broken("the range is that of the widest code point", kind.name);
        std::string again;
        if (!plainEncode(codePoints, again) || again != std::string(text.begin(), text.end()))
            broken("the code points decoded encode back to the text", kind.name);
        if (firstCodePoints.empty()) firstCodePoints = codePoints;
        if (codePoints != firstCodePoints) broken("every kind decodes alike", kind.name);
    }
    checkDecodingMeasuring(all, text, first, firstCodePoints);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::vector<Kind> all = kinds();
    checkEncoding(all, data, size);
    checkDecoding(all, data + 1, size - 1);
    return 0;
}
