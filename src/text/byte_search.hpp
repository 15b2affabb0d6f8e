// Searches for the first byte of a set, several bytes a step. Each vector
// kind (vector_kinds.hpp, avx2_bytes.hpp) offers the same few operations:
// load, compare with a byte, combine, find the first hit; one search is written
// over them, so every kind finds exactly the same byte.
//
// Everything here is a template over the vector kind, so that code compiled
// for AVX2 (which includes this header inside its target region) gets copies
// of its own and shares no compiled function with the other kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarnwick {

// ---- positions in a whole text, for passes that count offsets -------------------
// Declared only: defined once in byte_search.cpp, so that code compiled for
// AVX2, which includes this header, compiles no copy of them. Each returns n
// when the byte or word is absent.

std::size_t findByte(const char* s, std::size_t n, std::size_t from, char byte);
bool matchesAt(const char* s, std::size_t n, std::size_t pos, std::string_view word);

// ---- vector searches -------------------------------------------------------------

// A set of bytes known when the code is compiled.
template <char... Bytes>
struct ByteSet {
    template <class V>
    static bool contains(char byte) {
        return ((byte == Bytes) || ...);
    }

    template <class V>
    static typename V::Vector match(typename V::Vector block) {
        typename V::Vector hits = V::none();
        ((hits = V::either(hits, V::equal(block, Bytes))), ...);
        return hits;
    }
};

// One byte chosen at run time, such as the quote that closes a value.
struct OneByte {
    char byte;

    template <class V>
    bool contains(char c) const {
        return c == byte;
    }

    template <class V>
    typename V::Vector match(typename V::Vector block) const {
        return V::equal(block, byte);
    }
};

// The first byte at or after p and before end that is in the set, or end.
template <class V, class Set>
inline const char* findFirstOf(const char* p, const char* end, const Set& set) {
    while (static_cast<std::size_t>(end - p) >= V::kWidth) {
        const std::uint64_t hits = V::hits(set.template match<V>(V::load(p)));
        if (hits != 0) return p + V::firstHit(hits);
        p += V::kWidth;
    }
    // Fewer bytes than a vector are left only at the very end of the text.
    while (p < end && !set.template contains<V>(*p)) ++p;
    return p;
}

// The same search for stretches that are often long, such as the text
// between markup: the steps compare the position with where the last whole
// vector starts, which costs one more instruction before the first step.
// Kept apart from findFirstOf, whose searches are mostly short: that
// instruction, and the register it holds, cost more there than they save.
template <class V, class Set>
inline const char* findFirstOfInLongRun(const char* p, const char* end, const Set& set) {
    if (static_cast<std::size_t>(end - p) >= V::kWidth) {
        const char* const lastWhole = end - V::kWidth;
        do {
            const std::uint64_t hits = V::hits(set.template match<V>(V::load(p)));
            if (hits != 0) return p + V::firstHit(hits);
            p += V::kWidth;
        } while (p <= lastWhole);
    }
    while (p < end && !set.template contains<V>(*p)) ++p;
    return p;
}

// The first occurrence of word at or after from and before end, or end:
// found by its last byte (">" for every closing word of markup), then the
// bytes before it.
template <class V>
inline const char* findWord(const char* from, const char* end, std::string_view word) {
    const std::size_t before = word.size() - 1;
    for (const char* last = from + before; last < end; ++last) {
        last = findFirstOf<V>(last, end, OneByte{word.back()});
        if (last == end) break;
        if (std::memcmp(last - before, word.data(), before) == 0) return last - before;
    }
    return end;
}

// Just past the first occurrence of word at or after from, or end.
template <class V>
inline const char* skipPastWord(const char* from, const char* end, std::string_view word) {
    const char* at = findWord<V>(from, end, word);
    return at == end ? end : at + word.size();
}

// Whether the bytes from at on begin with word.
template <class V>
inline bool startsWithWord(const char* at, const char* end, std::string_view word) {
    return static_cast<std::size_t>(end - at) >= word.size() && std::memcmp(at, word.data(), word.size()) == 0;
}

// The hits of one block with the lowest of them, and every hit below it,
// taken away: hits are single bits, so this works for every vector kind.
inline std::uint64_t dropThrough(std::uint64_t hits, std::uint64_t lowest) { return hits & ~(lowest | (lowest - 1)); }

// The same search over a short stretch inside a larger readable one: a
// stretch shorter than a vector is examined by one load that reads on into
// the readable bytes after it, its hits beyond the stretch dropped.
template <class V, class Set>
inline const char* findFirstOfWithin(const char* p, const char* end, const char* readableEnd, const Set& set) {
    const auto length = static_cast<std::size_t>(end - p);
    if (length < V::kWidth && static_cast<std::size_t>(readableEnd - p) >= V::kWidth) {
        const std::uint64_t hits = V::keepFirst(V::hits(set.template match<V>(V::load(p))), length);
        return hits != 0 ? p + V::firstHit(hits) : end;
    }
    return findFirstOf<V>(p, end, set);
}

}  // namespace tarnwick
