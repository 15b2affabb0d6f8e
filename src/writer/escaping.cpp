#include "writer/escaping.hpp"

#include <algorithm>
#include <cstring>

#include "text/byte_classes.hpp"

namespace tarnwick {
namespace {

bool isHexDigit(char c) { return hasClass(c, char_class::HexDigit); }

// Position after the run of bytes satisfying accept, starting at from.
template <typename Accept>
std::size_t skipWhile(std::string_view value, std::size_t from, Accept accept) {
    while (from < value.size() && accept(value[from])) ++from;
    return from;
}

}  // namespace

bool beginsReference(std::string_view value, std::size_t at) {
    std::size_t p = at + 1;
    if (p >= value.size()) return false;
    std::size_t end = p;
    if (value[p] == '#') {
        ++p;
        if (p < value.size() && value[p] == 'x') {
            ++p;
            end = skipWhile(value, p, isHexDigit);
        } else {
            end = skipWhile(value, p, isAsciiDigit);
        }
    } else if (hasClass(value[p], char_class::NameStart)) {
        end = skipWhile(value, p + 1, [](char c) { return hasClass(c, char_class::NameChar); });
    } else {
        return false;
    }
    // At least one name byte or digit, then the semicolon.
    return end > p && end < value.size() && value[end] == ';';
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Nonzero when some byte of word equals byte (the classic zero-byte test).
constexpr std::uint64_t hasByte(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (kEveryByte * byte);
    return (x - kEveryByte) & ~x & kHighBits;
}

// Whether any of eight bytes may need escaping under the rule: lets long
// ordinary stretches pass eight bytes at a time.
template <EscapeRule rule>
bool mayNeedEscape(std::uint64_t word) {
    if constexpr (rule == EscapeRule::Text)
        return (hasByte(word, '&') | hasByte(word, '<') | hasByte(word, '>')) != 0;
    else
        return (hasByte(word, '&') | hasByte(word, '<') | hasByte(word, '"') | hasByte(word, '\'')) != 0;
}

template <EscapeRule rule>
void appendEscapedBy(std::string_view value, OutputBuffer& out) {
    constexpr const std::array<std::uint8_t, 256>& lookup = rule == EscapeRule::Text ? kTextEscapes : kAttributeEscapes;
    const char* const data = value.data();
    const std::size_t size = value.size();
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if (!mayNeedEscape<rule>(word)) {
                i += 8;
                continue;
            }
        }
        const std::size_t stop = std::min(size, i + 8);
        for (; i < stop; ++i) {
            const std::uint8_t row = lookup[static_cast<unsigned char>(data[i])];
            if (row == 0) continue;
            if (data[i] == '&' && beginsReference(value, i)) continue;
            // Ordinary bytes since the last special one go out in one copy.
            const EscapeRow& entry = kEscapeRows[row - 1];
            const std::string_view replacement = rule == EscapeRule::Text ? entry.text : entry.attribute;
            out.ensure(i - runStart + replacement.size());
            out.put(std::string_view(data + runStart, i - runStart));
            out.put(replacement);
            runStart = i + 1;
        }
    }
    out.append(std::string_view(data + runStart, size - runStart));
}

}  // namespace

void appendEscaped(std::string_view value, EscapeRule rule, OutputBuffer& out) {
    if (rule == EscapeRule::Text)
        appendEscapedBy<EscapeRule::Text>(value, out);
    else
        appendEscapedBy<EscapeRule::Attribute>(value, out);
}

}  // namespace tarnwick
