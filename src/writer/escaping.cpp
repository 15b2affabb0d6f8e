#include "writer/escaping.hpp"

#include "document/parser.hpp"

namespace tarnwick {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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
            end = skipWhile(value, p, isDigit);
        }
    } else if (hasClass(value[p], char_class::NameStart)) {
        end = skipWhile(value, p + 1, [](char c) { return hasClass(c, char_class::NameChar); });
    } else {
        return false;
    }
    // At least one name byte or digit, then the semicolon.
    return end > p && end < value.size() && value[end] == ';';
}

void appendEscaped(std::string_view value, EscapeRule rule, OutputBuffer& out) {
    const std::array<std::uint8_t, 256>& lookup = rule == EscapeRule::Text ? kTextEscapes : kAttributeEscapes;
    const char* const data = value.data();
    const std::size_t size = value.size();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < size; ++i) {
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
    out.append(std::string_view(data + runStart, size - runStart));
}

}  // namespace tarnwick
