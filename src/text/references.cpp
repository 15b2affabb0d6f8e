#include "text/references.hpp"

#include <array>
#include <cstddef>

#include "runtime/interruption.hpp"
#include "text/byte_classes.hpp"
#include "text/byte_search.hpp"

namespace tarnwick {
namespace {

struct PredefinedEntity {
    std::string_view reference;
    char character;
};

inline constexpr PredefinedEntity kPredefinedEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};

// Above every code point, so that a number too long to hold stays invalid.
constexpr std::uint32_t kPastLastCodePoint = 0x110000;

// The characters a character reference may name: a reference to a control
// byte, a surrogate or U+FFFE/U+FFFF is no character of the text, and the
// surrogates could not even be written as UTF-8.
constexpr bool isXmlCharacter(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c < kPastLastCodePoint);
}

void appendUtf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::uint32_t digitValue(char c) {
    if (isAsciiDigit(c)) return static_cast<std::uint32_t>(c - '0');
    return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
}

// Decodes the character reference whose "&#" stands at at, appending its
// character; returns the bytes it took, or 0 when it is malformed.
std::size_t decodeCharacterReference(std::string_view text, std::size_t at, std::string& out) {
    std::size_t p = at + 2;
    const bool hex = p < text.size() && text[p] == 'x';
    if (hex) ++p;
    const std::uint8_t digitClass = hex ? char_class::HexDigit : char_class::Digit;
    const std::uint32_t base = hex ? 16 : 10;
    const std::size_t firstDigit = p;
    std::uint32_t value = 0;
    for (; p < text.size() && hasClass(text[p], digitClass); ++p) {
        // Saturates, so that any number of digits is read without overflow.
        if (value < kPastLastCodePoint) value = value * base + digitValue(text[p]);
    }
    if (p == firstDigit || p >= text.size() || text[p] != ';' || !isXmlCharacter(value)) return 0;
    appendUtf8(value, out);
    return p + 1 - at;
}

// Decodes the reference whose "&" stands at at; returns the bytes it took,
// or 0 when there is none to decode there.
std::size_t decodeReference(std::string_view text, std::size_t at, std::string& out) {
    if (matchesAt(text.data(), text.size(), at, "&#")) return decodeCharacterReference(text, at, out);
    for (const PredefinedEntity& entity : kPredefinedEntities) {
        if (matchesAt(text.data(), text.size(), at, entity.reference)) {
            out.push_back(entity.character);
            return entity.reference.size();
        }
    }
    return 0;
}

// A run of plain bytes counts as one unit of work per 4 KiB, so that a long
// text is interruptible even where it holds nothing to rewrite.
std::uint32_t plainRunUnits(std::size_t bytes) { return static_cast<std::uint32_t>(bytes >> 12) + 1; }

// Row number + 1 of each byte that a rule rewrites, 0 for bytes it keeps.
constexpr std::array<std::uint8_t, 256> makeReferenceEscapeLookup(EscapeRule rule) {
    std::array<std::uint8_t, 256> lookup{};
    for (std::size_t row = 0; row < std::size(kReferenceEscapes); ++row) {
        const EscapeRow& entry = kReferenceEscapes[row];
        const std::string_view replacement = rule == EscapeRule::Text ? entry.text : entry.attribute;
        if (!replacement.empty()) lookup[static_cast<unsigned char>(entry.byte)] = static_cast<std::uint8_t>(row + 1);
    }
    return lookup;
}

inline constexpr std::array<std::uint8_t, 256> kTextReferenceEscapes = makeReferenceEscapeLookup(EscapeRule::Text);
inline constexpr std::array<std::uint8_t, 256> kAttributeReferenceEscapes =
    makeReferenceEscapeLookup(EscapeRule::Attribute);

}  // namespace

void appendUnescaped(std::string_view text, std::string& out, InterruptPoller& interrupts) {
    out.reserve(out.size() + text.size());
    std::size_t copied = 0;
    for (std::size_t amp = findByte(text.data(), text.size(), 0, '&'); amp < text.size();
         amp = findByte(text.data(), text.size(), amp + 1, '&')) {
        interrupts.tick(plainRunUnits(amp - copied));
        out.append(text, copied, amp - copied);
        copied = amp;
        const std::size_t taken = decodeReference(text, amp, out);
        if (taken == 0) continue;  // the "&" is copied with the text after it
        copied = amp + taken;
        amp = copied - 1;
    }
    out.append(text, copied, std::string_view::npos);
}

std::string unescapeReferences(std::string_view text) {
    InterruptPoller interrupts;
    std::string out;
    appendUnescaped(text, out, interrupts);
    return out;
}

void appendEscapedReferences(std::string_view text, EscapeRule rule, std::string& out, InterruptPoller& interrupts) {
    const std::array<std::uint8_t, 256>& lookup =
        rule == EscapeRule::Text ? kTextReferenceEscapes : kAttributeReferenceEscapes;
    out.reserve(out.size() + text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t row = lookup[static_cast<unsigned char>(text[i])];
        if (row == 0) continue;
        interrupts.tick(plainRunUnits(i - copied));
        const EscapeRow& entry = kReferenceEscapes[row - 1];
        out.append(text, copied, i - copied);
        out.append(rule == EscapeRule::Text ? entry.text : entry.attribute);
        copied = i + 1;
    }
    out.append(text, copied, std::string_view::npos);
}

std::string escapeReferences(std::string_view text, EscapeRule rule) {
    InterruptPoller interrupts;
    std::string out;
    appendEscapedReferences(text, rule, out, interrupts);
    return out;
}

}  // namespace tarnwick
