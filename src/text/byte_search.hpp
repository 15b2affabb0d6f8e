// Searches over a text of n bytes used by the passes that scan markup. Each
// returns n when the thing sought is absent, so callers treat "to the end of
// the text" and "not found" alike.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tarnwick {

inline std::size_t findByte(const char* s, std::size_t n, std::size_t from, char byte) {
    if (from >= n) return n;
    const void* at = std::memchr(s + from, byte, n - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s) : n;
}

inline std::size_t findText(const char* s, std::size_t n, std::size_t from, std::string_view needle) {
    if (needle.size() == 1) return findByte(s, n, from, needle.front());
    if (from >= n) return n;
    const std::size_t at = std::string_view(s + from, n - from).find(needle);
    return at == std::string_view::npos ? n : from + at;
}

// Position just past the first occurrence of needle at or after from, or n.
inline std::size_t skipPast(const char* s, std::size_t n, std::size_t from, std::string_view needle) {
    const std::size_t at = findText(s, n, from, needle);
    return at == n ? n : at + needle.size();
}

inline bool matchesAt(const char* s, std::size_t n, std::size_t pos, std::string_view word) {
    return pos <= n && n - pos >= word.size() && std::memcmp(s + pos, word.data(), word.size()) == 0;
}

}  // namespace tarnwick
