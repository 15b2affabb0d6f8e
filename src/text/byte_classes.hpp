// Byte classes of every pass that reads text: the parser, the validator, the
// writer's reference recogniser and the XPath grammar. Each table is indexed by
// the unsigned value of a byte; one bit per class, and the table is the
// documentation: the rows say which bytes have each bit.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// ---- markup: the parser and the writer ---------------------------------------

namespace char_class {
constexpr std::uint8_t Space = 1;      // \t \n \r and space: separate attributes, and XPath tokens
constexpr std::uint8_t NameStart = 2;  // : A-Z _ a-z and every byte 0x80-0xFF
constexpr std::uint8_t NameChar = 4;   // every NameStart byte, and - . 0-9
constexpr std::uint8_t Digit = 8;      // 0-9
constexpr std::uint8_t HexDigit = 16;  // 0-9 A-F a-f
}  // namespace char_class

constexpr std::array<std::uint8_t, 256> makeCharClassTable() {
    using namespace char_class;
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : {'\t', '\n', '\r', ' '}) table[c] = Space;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = NameStart | NameChar;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = NameStart | NameChar;
    table[':'] = NameStart | NameChar;
    table['_'] = NameStart | NameChar;
    // UTF-8 bytes count as name bytes one by one, so names pass undecoded.
    for (int c = 0x80; c <= 0xFF; ++c) table[c] = NameStart | NameChar;
    for (int c = '0'; c <= '9'; ++c) table[c] = NameChar | Digit | HexDigit;
    for (int c = 'A'; c <= 'F'; ++c) table[c] |= HexDigit;
    for (int c = 'a'; c <= 'f'; ++c) table[c] |= HexDigit;
    table['-'] = NameChar;
    table['.'] = NameChar;
    return table;
}

// Everything without a bit: < > / = quotes & ! ? and the other controls.
// Hidden, like the other tables: then the hot loops address it directly
// instead of loading its address from the library's offset table first.
[[gnu::visibility("hidden")]] inline constexpr std::array<std::uint8_t, 256> kCharClass = makeCharClassTable();

inline bool hasClass(char byte, std::uint8_t classes) {
    return (kCharClass[static_cast<unsigned char>(byte)] & classes) != 0;
}

inline bool isAsciiDigit(char byte) { return hasClass(byte, char_class::Digit); }

// ---- XPath text ----------------------------------------------------------------

namespace xpath_class {
constexpr std::uint8_t Space = 1;      // \t \n \r and space: between tokens of an expression
constexpr std::uint8_t Blank = 2;      // \t and space: the only blanks between the steps of a path,
                                       // so a line break ends a path where a step could start
constexpr std::uint8_t StepName = 4;   // A-Z a-z 0-9 - . _ : and 0x80-0xFF: a step name
constexpr std::uint8_t Letter = 8;     // A-Z a-z and 0x80-0xFF: starts a name in an expression,
                                       // and ends a keyword operator when it follows one
constexpr std::uint8_t ExprName = 16;  // Letter bytes, 0-9 - : _: a name in an expression (no ".")
constexpr std::uint8_t Digit = 32;     // 0-9: number literals, and ends a keyword operator
}  // namespace xpath_class

constexpr std::array<std::uint8_t, 256> makeXPathClassTable() {
    using namespace xpath_class;
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : {'\t', ' '}) table[c] = Space | Blank;
    for (unsigned char c : {'\n', '\r'}) table[c] = Space;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = StepName | Letter | ExprName;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = StepName | Letter | ExprName;
    // Every byte of 0x80 and above counts as a letter, so UTF-8 names read whole.
    for (int c = 0x80; c <= 0xFF; ++c) table[c] = StepName | Letter | ExprName;
    for (int c = '0'; c <= '9'; ++c) table[c] = StepName | ExprName | Digit;
    for (unsigned char c : {'-', '_', ':'}) table[c] = StepName | ExprName;
    table['.'] = StepName;
    return table;
}

[[gnu::visibility("hidden")]] inline constexpr std::array<std::uint8_t, 256> kXPathClass = makeXPathClassTable();

inline bool hasXPathClass(char byte, std::uint8_t classes) {
    return (kXPathClass[static_cast<unsigned char>(byte)] & classes) != 0;
}

inline bool isXPathSpace(char byte) { return hasXPathClass(byte, xpath_class::Space); }

// The text without XPath white space at either end.
inline std::string_view stripXPathSpace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isXPathSpace(text[begin])) ++begin;
    while (end > begin && isXPathSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace tarnwick
