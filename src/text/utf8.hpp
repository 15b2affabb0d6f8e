// Transcoding between UTF-8 and the fixed-width code units a Python str keeps
// (one, two or four bytes per code point, always the narrowest that holds
// every code point of the text). Plain C++ over bytes; the module makes the
// str objects. Each pass runs several units a step on the best vector kind the
// processor offers, and every kind gives the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// The range of the widest code point of a text, which decides the width of its
// code units: one byte for Ascii and Latin1, two for Bmp, four for All.
enum class CodePointRange : std::uint8_t {
    Ascii = 0,   // below U+0080
    Latin1 = 1,  // below U+0100
    Bmp = 2,     // below U+10000
    All = 3,     // up to U+10FFFF
};

inline constexpr unsigned unitBytesOf(CodePointRange range) {
    return range == CodePointRange::All ? 4u : range == CodePointRange::Bmp ? 2u : 1u;
}

// The largest code point of a range, as a str's constructor wants it.
inline constexpr std::uint32_t largestCodePointOf(CodePointRange range) {
    constexpr std::uint32_t kLargest[] = {0x7F, 0xFF, 0xFFFF, 0x10FFFF};
    return kLargest[static_cast<unsigned>(range)];
}

// What decoding a UTF-8 text would give. Valid means strictly valid, as the
// interpreter's own decoder judges it: no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut short and no stray continuation byte.
struct Utf8Measure {
    bool valid = false;
    CodePointRange range = CodePointRange::Ascii;
    std::size_t codePoints = 0;
};

Utf8Measure measureUtf8(std::string_view text);

// Copies text to out while it is ASCII, a few kilobytes a step, each step
// checked before it is copied: how many bytes were copied, text.size() when
// all of it is ASCII. A text that is mostly ASCII is then read once.
std::size_t copyAsciiPrefix(std::string_view text, char* out);

// Decodes a text that measureUtf8 found valid into codePoints units of the
// width of its range.
void decodeUtf8(std::string_view text, const Utf8Measure& measure, void* units);

// Measures a text and decodes it into units of the width of range units
// (Latin1 or wider), with room for one unit a byte: in one pass where the
// vector kind can. Its measure, the range that of its widest code point; not
// valid, and out holding nothing of use, where the text is not valid or
// holds a code point wider than the units.
Utf8Measure decodeUtf8Measuring(std::string_view text, CodePointRange units, void* out);

// The range of a valid UTF-8 text's widest code point, told by its largest
// byte: the lead bytes of longer sequences, which hold wider code points,
// are larger, and every lead byte is larger than any continuation byte. For
// text that is not valid, only a guess.
inline constexpr CodePointRange rangeOfLargestByte(std::uint8_t largest) {
    if (largest < 0x80) return CodePointRange::Ascii;
    if (largest < 0xC4) return CodePointRange::Latin1;  // C2 and C3 lead U+0080 to U+00FF
    if (largest < 0xF0) return CodePointRange::Bmp;
    return CodePointRange::All;
}

// The same for a text, in one pass that reads each byte and tests none: much
// quicker than measureUtf8.
CodePointRange rangeOfLargestByte(std::string_view text);

// The most bytes the UTF-8 form of count code units of unitBytes (1, 2 or 4)
// bytes each can take: two a unit below U+0100, three below U+10000, four.
inline constexpr std::size_t mostUtf8BytesOf(std::size_t count, unsigned unitBytes) {
    return count * (unitBytes == 1 ? 2 : unitBytes == 2 ? 3 : 4);
}

// The UTF-8 form of code units: encodable is false when one of them is a
// surrogate (U+D800 to U+DFFF), which UTF-8 cannot hold.
struct Utf8Encoding {
    bool encodable = false;
    std::size_t bytes = 0;
};

// Encodes count code units of unitBytes bytes each in one pass into out, which
// has room for mostUtf8BytesOf(count, unitBytes) bytes. What it holds past the
// form, and all of it when a surrogate refuses the text, is unspecified.
Utf8Encoding encodeUtf8(const void* units, std::size_t count, unsigned unitBytes, char* out);

// The length of that form, a surrogate counted as the three bytes it would take.
std::size_t utf8BytesOf(const void* units, std::size_t count, unsigned unitBytes);

// The same encoding into out with room for exactly room bytes, at least the
// form's length (utf8BytesOf): nothing is written past them, so that texts
// encoded side by side into one block cannot touch each other's bytes.
Utf8Encoding encodeUtf8Within(const void* units, std::size_t count, unsigned unitBytes, char* out,
                              std::size_t room);

}  // namespace tarnwick
