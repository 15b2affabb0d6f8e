#include "writer/escaping.hpp"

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

}  // namespace tarnwick
