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
#include "text/byte_classes.hpp"
#include "text/byte_search.hpp"
#include "validate/validator_support.hpp"

namespace tarnwick {

template <class V>
class TagChecker {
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
    template <class Set>
    const char* find(const char* from, const Set& set) const {
        return from < end_ ? findFirstOf<V>(from, end_, set) : end_;
    }

    const char* skipPast(const char* from, std::string_view word) const { return skipPastWord<V>(from, end_, word); }

    bool startsWith(const char* at, std::string_view word) const { return startsWithWord<V>(at, end_, word); }

    // The first byte at or after from with one of the classes, or the end.
    // Names are short, so a loop over the table beats a vector search here.
    const char* findClass(const char* from, std::uint8_t classes) const {
        while (from < end_ && !(kTagClass[static_cast<unsigned char>(*from)] & classes)) ++from;
        return from;
    }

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
        const char* nameEnd = findClass(nameStart, tag_class::Space | tag_class::Close);
        reportEndTag(std::string_view(nameStart, static_cast<std::size_t>(nameEnd - nameStart)));
        const char* close = find(nameEnd, OneByte{'>'});
        return close == end_ ? end_ : close + 1;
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
        const char* nameEnd = findClass(nameStart, tag_class::Space | tag_class::Slash | tag_class::Close);
        const std::string_view name(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
        const char* q = findTagEnd(nameEnd);
        if (q < end_ && *q == '/') {
            // Self-closing: nothing stays open.
            return end_ - q > 1 && q[1] == '>' ? q + 2 : q + 1;
        }
        // A ">" ends the tag; so does the end of the text, and the element
        // counts as open in both cases.
        if (!name.empty()) open_.push_back(name);
        return q < end_ ? q + 1 : end_;
    }

    // The first "/" or ">" at or after from outside quoted stretches (in
    // which they count for nothing), or the end. A block's hits are read one
    // by one without loading it again: a tag of many attributes has a quote
    // every few bytes.
    const char* findTagEnd(const char* from) const {
        const char* q = from;
        char quote = 0;  // the quote of the stretch q is in, or 0
        while (static_cast<std::size_t>(end_ - q) >= V::kWidth) {
            const typename V::Vector block = V::load(q);
            std::uint64_t doubleQuotes = V::hits(V::equal(block, '"'));
            std::uint64_t singleQuotes = V::hits(V::equal(block, '\''));
            std::uint64_t stops = V::hits(V::either(V::equal(block, '/'), V::equal(block, '>')));
            // With quotes of one kind only (the usual tag), the bytes inside
            // quoted stretches are those after an odd number of quotes.
            const bool onlyDouble = singleQuotes == 0 && quote != '\'';
            if (onlyDouble || (doubleQuotes == 0 && quote != '"')) {
                const std::uint64_t quotes = onlyDouble ? doubleQuotes : singleQuotes;
                const std::uint64_t inside = V::prefixParity(quotes) ^ (quote != 0 ? V::kAllHits : 0);
                const std::uint64_t outsideStops = stops & ~inside;
                if (outsideStops != 0) return q + V::firstHit(outsideStops);
                if (__builtin_parityll(quotes)) quote = quote != 0 ? 0 : (onlyDouble ? '"' : '\'');
                q += V::kWidth;
                continue;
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
                    if (stops & next) return q + V::firstHit(next);
                    quote = (doubleQuotes & next) ? '"' : '\'';
                }
                next &= -next;
                doubleQuotes = dropThrough(doubleQuotes, next);
                singleQuotes = dropThrough(singleQuotes, next);
                stops = dropThrough(stops, next);
            }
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

    const char* const begin_;
    const char* const end_;
    // Names of the open elements point into the text, which outlives the pass.
    std::vector<std::string_view> open_;
    std::vector<std::string> messages_;
    InterruptPoller interrupts_;
};

}  // namespace tarnwick
