/*
 * Defines the repeated-byte rows that vector comparisons load, and the two offset searches that
 * bound themselves by the text's length.
 */
#include "text/byte_search.hpp"

#include <array>
#include <cstddef>

#include "text/byte_masks.hpp"

namespace tarnwick {

namespace {

constexpr std::array<RepeatedByte, 256> repeatEveryByte() {
    std::array<RepeatedByte, 256> rows{};
    for (std::size_t value = 0; value < rows.size(); ++value)
        for (unsigned char& copy : rows[value].copies) copy = static_cast<unsigned char>(value);
    return rows;
}

}  // namespace

const std::array<RepeatedByte, 256> kRepeatedBytes = repeatEveryByte();

std::size_t findByte(const char* s, std::size_t n, std::size_t from, char byte) {
    // Without this test, a from beyond n would make n - from wrap to a huge length.
    if (from >= n) return n;
    const void* at = std::memchr(s + from, byte, n - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s) : n;
}

bool matchesAt(const char* s, std::size_t n, std::size_t pos, std::string_view word) {
    // pos <= n comes first so that n - pos cannot wrap: with n 5 and pos 3, a two-byte word is
    // compared, a four-byte one refused.
    return pos <= n && n - pos >= word.size() && std::memcmp(s + pos, word.data(), word.size()) == 0;
}

}  // namespace tarnwick
