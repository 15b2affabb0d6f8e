// One forward pass from XML bytes to a node table. Tolerant: every byte
// sequence gives a table; only allocation failure is an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "document/node_table.hpp"

namespace tarnwick {

namespace char_class {
constexpr std::uint8_t Space = 1;
constexpr std::uint8_t NameStart = 2;
constexpr std::uint8_t NameChar = 4;
}  // namespace char_class

constexpr std::array<std::uint8_t, 256> makeCharClassTable() {
    using namespace char_class;
    std::array<std::uint8_t, 256> table{};
    table['\t'] = Space;
    table['\n'] = Space;
    table['\r'] = Space;
    table[' '] = Space;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = NameStart | NameChar;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = NameStart | NameChar;
    table[':'] = NameStart | NameChar;
    table['_'] = NameStart | NameChar;
    // UTF-8 bytes count as name bytes one by one, so names pass undecoded.
    for (int c = 0x80; c <= 0xFF; ++c) table[c] = NameStart | NameChar;
    for (int c = '0'; c <= '9'; ++c) table[c] = NameChar;
    table['-'] = NameChar;
    table['.'] = NameChar;
    return table;
}

// Byte classes of the parser:
//   Space              \t \n \r and space
//   NameStart|NameChar : A-Z _ a-z 0x80-0xFF
//   NameChar           - . 0-9
//   none               everything else: < > / = quotes & ...
inline constexpr std::array<std::uint8_t, 256> kCharClass = makeCharClassTable();

inline bool hasClass(char byte, std::uint8_t cls) { return (kCharClass[static_cast<unsigned char>(byte)] & cls) != 0; }

// The nesting limit: an element is opened only while fewer than this many
// elements are open; deeper start tags are recorded as siblings.
constexpr int kMaxDepth = 255;

NodeTable buildNodeTable(const char* text, std::size_t length);

}  // namespace tarnwick
