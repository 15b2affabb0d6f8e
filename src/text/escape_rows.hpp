// The shape of an escaping table: where escaped text is going to stand, and
// what each byte becomes there. The writer and the package's escape() each
// have a table of their own, since they differ on purpose (the writer keeps a
// reference that is already there and leaves ">" in quotes).
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick {

enum class EscapeRule : std::uint8_t {
    Text = 0,       // between tags
    Attribute = 1,  // inside quotes
};

struct EscapeRow {
    char byte;
    std::string_view text;       // empty: the byte stays as it is in text
    std::string_view attribute;  // empty: the byte stays as it is in an attribute value
};

}  // namespace tarnwick
