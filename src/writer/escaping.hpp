// Escaping of text and attribute values on output.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "writer/output_buffer.hpp"

namespace tarnwick {

enum class EscapeRule : std::uint8_t { Text = 0, Attribute = 1 };

struct EscapeRow {
    char byte;
    std::string_view text;       // empty: the byte stays as it is
    std::string_view attribute;  // empty: the byte stays as it is
};

// Every byte not listed here, bytes 0x80 and above included, is written unchanged.
inline constexpr EscapeRow kEscapeRows[] = {
    {'&', "&amp;", "&amp;"},  // unless it begins a reference, which is written as it stands
    {'<', "&lt;", "&lt;"},    // would open markup
    {'>', "&gt;", ""},        // inside quotes it cannot end a tag
    {'"', "", "&quot;"},      // values are always written between double quotes
    {'\'', "", "&apos;"},     // escaped alongside the double quote
};

// Row number + 1 of each byte that a rule rewrites, 0 for bytes it keeps.
constexpr std::array<std::uint8_t, 256> makeEscapeLookup(EscapeRule rule) {
    std::array<std::uint8_t, 256> lookup{};
    for (std::size_t row = 0; row < std::size(kEscapeRows); ++row) {
        const EscapeRow& entry = kEscapeRows[row];
        const std::string_view replacement = rule == EscapeRule::Text ? entry.text : entry.attribute;
        if (!replacement.empty()) lookup[static_cast<unsigned char>(entry.byte)] = static_cast<std::uint8_t>(row + 1);
    }
    return lookup;
}

inline constexpr std::array<std::uint8_t, 256> kTextEscapes = makeEscapeLookup(EscapeRule::Text);
inline constexpr std::array<std::uint8_t, 256> kAttributeEscapes = makeEscapeLookup(EscapeRule::Attribute);

// Whether the "&" at value[at] begins a well-formed reference: "&" name ";",
// "&#" digits ";" or "&#x" hex digits ";". Such an "&" is already escaped.
bool beginsReference(std::string_view value, std::size_t at);

// Appends value to out with the bytes of the rule replaced, in one pass.
void appendEscaped(std::string_view value, EscapeRule rule, OutputBuffer& out);

}  // namespace tarnwick
