// The references that every XML reader knows without a document type: the five
// predefined entities and character references. The parser keeps them as
// written; these functions decode them for a caller who wants the characters,
// and write text so that decoding gives it back.
#pragma once

#include <string>
#include <string_view>

#include "runtime/interruption.hpp"
#include "text/escape_rows.hpp"

namespace tarnwick {

// Appends text to out with "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
// "&#" digits ";" and "&#x" hex digits ";" replaced by the characters they
// stand for. Every other reference, and every malformed one (no ";", a capital
// "X", a number that names no character XML allows), stays as written: a
// decoder that guessed would change text that meant something else, and no
// input is an error. A caller that decodes many pieces in one pass hands
// the same poller to each.
void appendUnescaped(std::string_view text, std::string& out, InterruptPoller& interrupts);

std::string unescapeReferences(std::string_view text);

// What each byte becomes; every byte not listed, 0x80 and above included,
// stays as it is.
inline constexpr EscapeRow kReferenceEscapes[] = {
    {'&', "&amp;", "&amp;"},  // always, also where it already begins a reference
    {'<', "&lt;", "&lt;"},    // would open markup
    {'>', "&gt;", "&gt;"},    // would end a tag, or close "]]>"
    {'"', "", "&quot;"},      // either quote may delimit the value
    {'\'', "", "&apos;"},     // so both are escaped
};

// Appends text to out escaped for the rule: the exact inverse of
// appendUnescaped, so that decoding the result gives text back byte for byte.
// Unlike the writer, which keeps a reference that is already there, this
// escapes every "&": the caller's text is taken as characters, not as markup.
void appendEscapedReferences(std::string_view text, EscapeRule rule, std::string& out, InterruptPoller& interrupts);

std::string escapeReferences(std::string_view text, EscapeRule rule);

}  // namespace tarnwick
