// Escaping of text and attribute values on output: which bytes each rule
// rewrites, into what, and the one exception, an "&" that already begins a
// reference. The copying itself is the writer's (writer_engine.hpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "text/escape_rows.hpp"

namespace tarnwick {

// Every byte not listed here, bytes 0x80 and above included, is written unchanged.
inline constexpr EscapeRow kEscapeRows[] = {
    {'&', "&amp;", "&amp;"},  // unless it begins a reference, which is written as it stands
    {'<', "&lt;", "&lt;"},    // would open markup
    {'>', "&gt;", ""},        // inside quotes it cannot end a tag
    {'"', "", "&quot;"},      // values are always written between double quotes
    {'\'', "", "&apos;"},     // escaped alongside the double quote
};

// The longest replacement of any row.
constexpr std::size_t longestEscape() {
    std::size_t longest = 0;
    for (const EscapeRow& row : kEscapeRows) {
        if (row.text.size() > longest) longest = row.text.size();
        if (row.attribute.size() > longest) longest = row.attribute.size();
    }
    return longest;
}

// What the rule writes for a byte: empty when the byte stays as it is.
constexpr std::string_view escapeFor(char byte, EscapeRule rule) {
    for (const EscapeRow& row : kEscapeRows) {
        if (row.byte == byte) return rule == EscapeRule::Text ? row.text : row.attribute;
    }
    return {};
}

// How many bytes the rule rewrites.
constexpr std::size_t escapedByteCount(EscapeRule rule) {
    std::size_t count = 0;
    for (const EscapeRow& row : kEscapeRows) count += !escapeFor(row.byte, rule).empty();
    return count;
}

// Whether the "&" at value[at] begins a well-formed reference: "&" name ";",
// "&#" digits ";" or "&#x" hex digits ";". Such an "&" is already escaped.
bool beginsReference(std::string_view value, std::size_t at);

}  // namespace tarnwick
