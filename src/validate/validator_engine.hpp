// The validator's pass, written once over a vector kind V (byte_search.hpp)
// that its searches use; validator.cpp and validator_avx2.cpp compile it for
// each kind. Every kind reports the same messages.
//
// Everything here is a template over V: code compiled for AVX2 includes this
// header inside its target region, and must get copies of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/interruption.hpp"
#include "text/byte_search.hpp"
#include "validate/validator_support.hpp"

namespace tarnwick {

// The C locale's white space in a block, a bit per byte. A vector kind may
// have a quicker test of its own (validator_avx2.cpp).
template <class V>
struct TagSpaces {
    static std::uint64_t in(typename V::Vector block) {
        return V::hits(ByteSet<'\t', '\n', '\v', '\f', '\r', ' '>::template match<V>(block));
    }
};

// Hidden, so that the calls among its functions inside the module go
// straight to them, not through the table of exported symbols.
template <class V>
class [[gnu::visibility("hidden")]] TagChecker {
public:
    TagChecker(const char* text, std::size_t length) : begin_(text), end_(text + length) {}

    std::vector<std::string> run() {
        const char* p = begin_;
        while (p < end_) {
            interrupts_.tick();
            // Markup mostly follows markup: no search for a "<" that is already here.
            const char* lt = *p == '<' ? p : find(p, OneByte{'<'});
            if (end_ - lt <= 1) break;  // no "<" left, or a "<" as the last byte
            p = checkMarkup(lt);
        }
        for (auto name = open_.rbegin(); name != open_.rend(); ++name) messages_.push_back(unclosedTagMessage(*name));
        return std::move(messages_);
    }

private:
    // The C locale's white space ends a tag name, whatever the process locale
    // says; so does ">", and in a start tag "/".
    using EndTagNameEnd = ByteSet<'\t', '\n', '\v', '\f', '\r', ' ', '>'>;
    using StartTagNameEnd = ByteSet<'\t', '\n', '\v', '\f', '\r', ' ', '/', '>'>;

    // What a start tag's search looks for in one block, a bit per byte.
    struct TagHits {
        std::uint64_t doubleQuotes;
        std::uint64_t singleQuotes;
        std::uint64_t stops;  // "/" and ">"
    };

    // Where a start tag ends (its "/" or ">", or the end of the text), and
    // the "<" hits of the block that holds that byte, if it was loaded.
    struct TagEnd {
        const char* at;
        const char* block;  // null if no block was loaded there
        std::uint64_t lessThans;
    };

    template <class Set>
    const char* find(const char* from, const Set& set) const {
        return from < end_ ? findFirstOf<V>(from, end_, set) : end_;
    }

    const char* skipPast(const char* from, std::string_view word) const { return skipPastWord<V>(from, end_, word); }

    bool startsWith(const char* at, std::string_view word) const { return startsWithWord<V>(at, end_, word); }

    bool fullBlockAt(const char* at) const { return static_cast<std::size_t>(end_ - at) >= V::kWidth; }

    // Returns where scanning goes on (the end when it stops).
    const char* checkMarkup(const char* lt) {
        switch (lt[1]) {
            case '!':
                if (startsWith(lt, tag_words::kCommentOpen))
                    return skipPast(lt + tag_words::kCommentOpen.size(), tag_words::kCommentClose);
                if (startsWith(lt, tag_words::kCDataOpen))
                    return skipPast(lt + tag_words::kCDataOpen.size(), tag_words::kCDataClose);
                return skipPast(lt + tag_words::kLeadLength, ">");  // internal brackets are not counted
            // From the "?" itself, so "<?>" is already complete.
            case '?': return skipPast(lt + 1, tag_words::kProcessingInstructionClose);
            case '/': return checkEndTag(lt);
            default: return checkStartTag(lt);
        }
    }

    const char* checkEndTag(const char* lt) {
        const char* nameStart = lt + tag_words::kEndTagOpen.size();
        if (closesInnermost(nameStart)) {
            const std::size_t length = open_.back().size();
            open_.pop_back();
            const char* next = nameStart + length + 1;
            return fullBlockAt(nameStart) ? nextMarkupInBlock(next, nameStart, lessThans(V::load(nameStart))) : next;
        }
        const char* nameEnd = find(nameStart, EndTagNameEnd{});
        reportEndTag(std::string_view(nameStart, static_cast<std::size_t>(nameEnd - nameStart)));
        const char* close = find(nameEnd, OneByte{'>'});
        return close == end_ ? end_ : close + 1;
    }

    // Whether the end tag whose name starts here is the innermost open
    // element's name followed at once by ">", the usual end tag. An open name
    // holds no byte that ends a name, so matching its bytes and then a ">"
    // is matching the end tag's whole name.
    bool closesInnermost(const char* nameStart) const {
        if (open_.empty()) return false;
        const std::string_view expected = open_.back();
        // The open name lies before nameStart, so it is readable as far.
        if (static_cast<std::size_t>(end_ - nameStart) < expected.size() + sizeof(std::uint64_t)) return false;
        return nameStart[expected.size()] == '>' && sameNameBytes(nameStart, expected.data(), expected.size());
    }

    // Whether the n bytes at a and at b are the same, read eight at a time; the
    // caller guarantees that n + 8 bytes from either are readable. Names are
    // short, and a call of memcmp costs more than the comparison.
    static bool sameNameBytes(const char* a, const char* b, std::size_t n) {
        constexpr std::size_t kWord = sizeof(std::uint64_t);
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word must be its lowest");
        std::uint64_t x;
        std::uint64_t y;
        std::size_t i = 0;
        for (; i + kWord <= n; i += kWord) {
            std::memcpy(&x, a + i, kWord);
            std::memcpy(&y, b + i, kWord);
            if (x != y) return false;
        }
        if (i == n) return true;
        std::memcpy(&x, a + i, kWord);
        std::memcpy(&y, b + i, kWord);
        return ((x ^ y) & ((std::uint64_t{1} << ((n - i) * 8)) - 1)) == 0;
    }

    void reportEndTag(std::string_view name) {
        if (open_.empty()) {
            messages_.push_back(unmatchedEndTagMessage(name));
            return;
        }
        if (open_.back() != name) messages_.push_back(mismatchedTagsMessage(open_.back(), name));
        open_.pop_back();
    }

    const char* checkStartTag(const char* lt) {
        const char* nameStart = lt + 1;
        if (fullBlockAt(nameStart)) {
            // The usual tag: its name, and often the whole tag, in one block
            // loaded once for both searches.
            const typename V::Vector block = V::load(nameStart);
            const TagHits hits = tagHits(block);
            const std::uint64_t nameEnds = hits.stops | TagSpaces<V>::in(block);
            if (nameEnds != 0) {
                const std::size_t nameLength = V::firstHit(nameEnds);
                // Quotes inside the name count for nothing.
                const std::uint64_t fromNameEnd = ~V::keepFirst(V::kAllHits, nameLength);
                const TagHits afterName{hits.doubleQuotes & fromNameEnd, hits.singleQuotes & fromNameEnd,
                                        hits.stops & fromNameEnd};
                // Most often no quote comes before the first stop ("<name>", "<e/>").
                const std::uint64_t beforeStop = (afterName.stops & -afterName.stops) - 1;
                const TagEnd end =
                    afterName.stops != 0 && ((afterName.doubleQuotes | afterName.singleQuotes) & beforeStop) == 0
                        ? TagEnd{nameStart + V::firstHit(afterName.stops), nameStart, lessThans(block)}
                        : findTagEndFrom(nameStart + nameLength, nameStart, block, afterName);
                const char* next = finishStartTag(std::string_view(nameStart, nameLength), end.at);
                return end.block != nullptr ? nextMarkupInBlock(next, end.block, end.lessThans) : next;
            }
        }
        const char* nameEnd = find(nameStart, StartTagNameEnd{});
        const std::string_view name(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
        return finishStartTag(name, findTagEnd(nameEnd).at);
    }

    // Where scanning goes on from next, given the "<" hits of the block at
    // blockStart: at the first "<" of the block from next on, or past the
    // block if it has none, so that the search for the next markup loads no
    // block again. next is at or after blockStart.
    static const char* nextMarkupInBlock(const char* next, const char* blockStart, std::uint64_t lessThans) {
        const auto offset = static_cast<std::size_t>(next - blockStart);
        if (offset >= V::kWidth) return next;
        const std::uint64_t ahead = lessThans & ~V::keepFirst(V::kAllHits, offset);
        return ahead != 0 ? blockStart + V::firstHit(ahead) : blockStart + V::kWidth;
    }

    // q is where the start tag of this name ends: its "/" or ">", or the end.
    const char* finishStartTag(std::string_view name, const char* q) {
        if (q < end_ && *q == '/') {
            // Self-closing: nothing stays open.
            return end_ - q > 1 && q[1] == '>' ? q + 2 : q + 1;
        }
        // A ">" ends the tag; so does the end of the text, and the element
        // counts as open in both cases.
        if (!name.empty()) open_.push_back(name);
        return q < end_ ? q + 1 : end_;
    }

    static std::uint64_t lessThans(typename V::Vector block) { return V::hits(V::equal(block, '<')); }

    static TagHits tagHits(typename V::Vector block) {
        return {V::hits(V::equal(block, '"')), V::hits(V::equal(block, '\'')),
                V::hits(V::either(V::equal(block, '/'), V::equal(block, '>')))};
    }

    // The first "/" or ">" at or after from outside quoted stretches (in
    // which they count for nothing), or the end.
    TagEnd findTagEnd(const char* from) const {
        if (!fullBlockAt(from)) return {findTagEndWithMixedQuotes(from), nullptr, 0};
        const typename V::Vector block = V::load(from);
        return findTagEndFrom(from, from, block, tagHits(block));
    }

    // The same, given the block at blockStart and its hits from from on
    // (blockStart <= from). While the quotes before a stop are all of one
    // kind, the stop is outside quoted stretches exactly when an even number
    // of them comes before it: a running parity answers, however long the
    // tag. A tag with both kinds is searched again from the start.
    TagEnd findTagEndFrom(const char* from, const char* blockStart, typename V::Vector block, TagHits hits) const {
        std::uint64_t quoteParity = 0;  // the quotes of earlier blocks, folded by exclusive or
        bool doubleSeen = false;
        bool singleSeen = false;
        while (true) {
            for (std::uint64_t stops = hits.stops; stops != 0; stops &= stops - 1) {
                const std::uint64_t before = (stops & -stops) - 1;
                const std::uint64_t doubleBefore = hits.doubleQuotes & before;
                const std::uint64_t singleBefore = hits.singleQuotes & before;
                if ((doubleSeen || doubleBefore != 0) && (singleSeen || singleBefore != 0))
                    return {findTagEndWithMixedQuotes(from), nullptr, 0};
                if (!__builtin_parityll(quoteParity ^ doubleBefore ^ singleBefore))
                    return {blockStart + V::firstHit(stops), blockStart, lessThans(block)};
            }
            quoteParity ^= hits.doubleQuotes ^ hits.singleQuotes;
            doubleSeen = doubleSeen || hits.doubleQuotes != 0;
            singleSeen = singleSeen || hits.singleQuotes != 0;
            blockStart += V::kWidth;
            if (!fullBlockAt(blockStart)) return {findTagEndWithMixedQuotes(from), nullptr, 0};
            block = V::load(blockStart);
            hits = tagHits(block);
        }
    }

    // The same for any quotes, followed one by one.
    const char* findTagEndWithMixedQuotes(const char* from) const {
        const char* q = from;
        char quote = 0;  // the quote of the stretch q is in, or 0
        while (fullBlockAt(q)) {
            const std::size_t at = tagEndInBlock(tagHits(V::load(q)), quote);
            if (at < V::kWidth) return q + at;
            q += V::kWidth;
        }
        // Fewer bytes than a vector are left only at the very end of the text.
        for (; q < end_; ++q) {
            const char c = *q;
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '/' || c == '>') {
                return q;
            } else if (c == '"' || c == '\'') {
                quote = c;
            }
        }
        return end_;
    }

    // Where in the block of these hits the first stop outside quoted
    // stretches is, or kWidth with quote updated to the stretch the block
    // ends in. quote is that of the stretch the block starts in, or 0. A
    // block's hits are read one by one without loading it again: a tag of
    // many attributes has a quote every few bytes.
    static std::size_t tagEndInBlock(TagHits hits, char& quote) {
        std::uint64_t doubleQuotes = hits.doubleQuotes;
        std::uint64_t singleQuotes = hits.singleQuotes;
        std::uint64_t stops = hits.stops;
        // With quotes of one kind only (the usual tag), the bytes inside
        // quoted stretches are those after an odd number of quotes.
        const bool onlyDouble = singleQuotes == 0 && quote != '\'';
        if (onlyDouble || (doubleQuotes == 0 && quote != '"')) {
            const std::uint64_t quotes = onlyDouble ? doubleQuotes : singleQuotes;
            // Most blocks of a long tag hold no stop at all.
            if (stops != 0) {
                const std::uint64_t inside = V::prefixParity(quotes) ^ (quote != 0 ? V::kAllHits : 0);
                const std::uint64_t outsideStops = stops & ~inside;
                if (outsideStops != 0) return V::firstHit(outsideStops);
            }
            if (__builtin_parityll(quotes)) quote = quote != 0 ? 0 : (onlyDouble ? '"' : '\'');
            return V::kWidth;
        }
        while (true) {
            std::uint64_t next;
            if (quote != 0) {
                next = quote == '"' ? doubleQuotes : singleQuotes;
                if (next == 0) break;
                quote = 0;
            } else {
                next = doubleQuotes | singleQuotes | stops;
                if (next == 0) break;
                next &= -next;
                if (stops & next) return V::firstHit(next);
                quote = (doubleQuotes & next) ? '"' : '\'';
            }
            next &= -next;
            doubleQuotes = dropThrough(doubleQuotes, next);
            singleQuotes = dropThrough(singleQuotes, next);
            stops = dropThrough(stops, next);
        }
        return V::kWidth;
    }

    const char* const begin_;
    const char* const end_;
    // Names of the open elements point into the text, which outlives the pass.
    std::vector<std::string_view> open_;
    std::vector<std::string> messages_;
    InterruptPoller interrupts_;
};

}  // namespace tarnwick
