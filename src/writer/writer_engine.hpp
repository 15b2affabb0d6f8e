// The writer's walk, written once over a vector kind V (byte_search.hpp)
// that its searches for bytes to escape use; serializer.cpp and
// serializer_avx2.cpp compile it for each kind. Every kind writes the same
// bytes.
//
// The walk is a loop over the records with a stack of open elements, not a
// recursion, so that the output cursor stays in a local for the whole
// subtree: stores of output bytes may alias anything, and a cursor kept in
// memory would be read back after each of them. Compact and pretty output are
// compiled apart, so that the compact walk carries no line or indentation
// logic at all.
//
// Everything here is a template over V: code compiled for AVX2 includes this
// header inside its target region, and must get copies of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "document/node_table.hpp"
#include "document/parser.hpp"
#include "runtime/interruption.hpp"
#include "text/byte_search.hpp"
#include "writer/escaping.hpp"
#include "writer/output_buffer.hpp"
#include "writer/serializer.hpp"
#include "writer/writer_support.hpp"

namespace tarnwick {

// The bytes each rule rewrites, as sets for the searches: the rows of kEscapeRows.
using TextEscapes = ByteSet<'&', '<', '>'>;
using AttributeEscapes = ByteSet<'&', '<', '"', '\''>;
static_assert(!escapeFor('&', EscapeRule::Text).empty() && !escapeFor('<', EscapeRule::Text).empty() &&
                  !escapeFor('>', EscapeRule::Text).empty() && escapedByteCount(EscapeRule::Text) == 3,
              "TextEscapes holds the bytes the text rule rewrites");
static_assert(!escapeFor('&', EscapeRule::Attribute).empty() && !escapeFor('<', EscapeRule::Attribute).empty() &&
                  !escapeFor('"', EscapeRule::Attribute).empty() && !escapeFor('\'', EscapeRule::Attribute).empty() &&
                  escapedByteCount(EscapeRule::Attribute) == 4,
              "AttributeEscapes holds the bytes the attribute rule rewrites");

// The bytes of a block that are in the set, as V's hits: one comparison
// with each byte of the set, which every kind can do. A kind with a byte
// lookup specializes this (escape_hits_avx2.hpp).
template <class V, class Set>
struct EscapeHits {
    static std::uint64_t in(typename V::Vector block) { return V::hits(Set::template match<V>(block)); }
};

// Names and values are copied from the source by one whole 8-, 16- or
// 32-byte store where the source has the bytes to read: the store may run
// past the copied bytes by less than this, and every piece of output is
// ensured room for that much more than it writes. The bytes stored beyond
// the cursor are overwritten by what follows, or lie past the end of the text.
constexpr std::size_t kCopyOverrun = 32;

// kCopyOverrun bytes from a source to the output: through one vector where
// V's is that wide. A plain copy of that size the compiler splits in halves
// for processors whose wide unaligned moves were slow.
template <class V>
inline void copyOverrun(char* to, const char* from) {
    if constexpr (V::kWidth == kCopyOverrun) {
        const typename V::Vector bytes = V::load(from);
        std::memcpy(to, &bytes, sizeof bytes);
    } else {
        std::memcpy(to, from, kCopyOverrun);
    }
}

// The first byte of the set in [p, end), or end: whole vectors, then the
// last few bytes in one more load that reads on into the source where it
// can (a value is mostly followed by markup), instead of byte by byte.
template <class V, class Set>
inline const char* findEscapeWithin(const char* p, const char* end, const char* readableEnd, Set set) {
    while (static_cast<std::size_t>(end - p) >= V::kWidth) {
        const std::uint64_t hits = EscapeHits<V, Set>::in(V::load(p));
        if (hits != 0) return p + V::firstHit(hits);
        p += V::kWidth;
    }
    if (p == end) return end;
    if (static_cast<std::size_t>(readableEnd - p) >= V::kWidth) {
        const std::uint64_t hits = V::keepFirst(EscapeHits<V, Set>::in(V::load(p)), static_cast<std::size_t>(end - p));
        return hits != 0 ? p + V::firstHit(hits) : end;
    }
    return findFirstOf<V>(p, end, set);  // the last bytes of the source, one by one
}

// Appends value with the rule's bytes replaced, from its first byte to
// replace on (special); ordinary stretches go out whole. Out of line and
// through the buffer itself: most values have nothing to replace, and the
// walk's cursor stays in a register for them.
template <class V, class Set>
__attribute__((noinline)) void appendEscapedFrom(std::string_view value, const char* special, EscapeRule rule,
                                                 Set set, const char* readableEnd, OutputBuffer& out) {
    const char* const first = value.data();
    const char* const end = first + value.size();
    const char* run = first;
    while (special != end) {
        const char* const p = special + 1;
        if (!(*special == '&' && beginsReference(value, static_cast<std::size_t>(special - first)))) {
            const std::string_view replacement = escapeFor(*special, rule);
            out.ensure(static_cast<std::size_t>(special - run) + replacement.size());
            out.put(std::string_view(run, static_cast<std::size_t>(special - run)));
            out.put(replacement);
            run = p;
        }
        special = findEscapeWithin<V>(p, end, readableEnd, set);
    }
    out.append(std::string_view(run, static_cast<std::size_t>(end - run)));
}

// Appends a value of a vector or more with the rule's bytes replaced; the
// buffer has room for the value as it stands and for a vector more. It goes
// out a vector at a time as it is searched, so that its bytes are read once,
// up to its first byte to replace. Out of line, like appendEscapedFrom: the
// walk's registers stay with the short values that make up most records
// (inlined, the loop cost the xkb rules 5% more instructions).
template <class V, class Set>
__attribute__((noinline)) void appendLongEscaped(std::string_view value, EscapeRule rule, Set set,
                                                 const char* readableEnd, OutputBuffer& out) {
    const char* rest = value.data();  // the bytes before it are written
    const char* const end = rest + value.size();
    char* cursor = out.cursor();
    const char* special = end;
    while (static_cast<std::size_t>(end - rest) >= V::kWidth) {
        const typename V::Vector bytes = V::load(rest);
        const std::uint64_t hits = EscapeHits<V, Set>::in(bytes);
        if (hits != 0) {
            special = rest + V::firstHit(hits);
            break;
        }
        std::memcpy(cursor, &bytes, sizeof bytes);
        cursor += V::kWidth;
        rest += V::kWidth;
    }
    out.moveTo(cursor);
    if (special == end) special = findEscapeWithin<V>(rest, end, readableEnd, set);
    // A reference is read forward from its "&", so the bytes written already are not needed.
    appendEscapedFrom<V>(std::string_view(rest, static_cast<std::size_t>(end - rest)), special, rule, set, readableEnd,
                         out);
}

// The index the walk goes on to: loaded, read from a record, is the truth;
// predicted, the record after the last one visited, is nearly always equal,
// and is known early. Going on with the predicted one behind a branch lets
// the processor start on the next record before the load has come back,
// where using the loaded one would wait for it on every record.
inline NodeIndex nextVisited(NodeIndex loaded, NodeIndex predicted) {
    if (__builtin_expect(loaded == predicted, 1)) {
        // Hides the equality from the compiler, which would otherwise
        // return loaded here and drop the branch.
        asm volatile("" : "+r"(predicted));
        return predicted;
    }
    return loaded;
}

// The walk for one kind of output: Pretty adds line breaks and indentation.
// A Ranged walk writes a stretch of siblings for writers that share a large
// element's children (shared_writing.cpp): it goes on from start to its next
// siblings, and stops where it would next visit stopAt, at any depth, with
// the elements still open left unclosed. Its pretty lines are indented as if
// start stood startLevel levels below the element the whole text is of.
template <class V, bool Pretty, bool Ranged = false>
void writeSubtreeAs(const NodeTable& table, NodeIndex start, OutputBuffer& out, NodeIndex stopAt = kNoNode,
                    std::int32_t startLevel = 0) {
    using namespace writer_words;
    const NodeRecord* const nodes = table.nodes;
    // A short text is loaded from this copy: the table's own field would be
    // read again after every store of output, which may alias anything, and
    // that read lay on the path to every short text's load.
    const char* const source = table.source;
    // Values and names lie in the source, so a search may read on past one.
    const char* const readableEnd = table.source + table.sourceLength;
    const auto sourceStart = reinterpret_cast<std::uintptr_t>(table.source);
    // One past the last offset in the source from which 32 or a vector of bytes can be read.
    const std::size_t ends32 = table.sourceLength >= kCopyOverrun ? table.sourceLength - (kCopyOverrun - 1) : 0;
    const std::size_t endsVector = table.sourceLength >= V::kWidth ? table.sourceLength - (V::kWidth - 1) : 0;
    // A kilobyte of records ahead: measured on the catalog and the wide
    // document, 8 gained half as much, 64 no more.
    const NodeIndex kPrefetchRecords = 32;
    char* cursor = out.cursor();
    char* limit = out.limit();
    InterruptPoller interrupts;

    // ---- output ----

    // Room for n more bytes, and for the overrun of a whole-vector copy after them.
    auto ensure = [&](std::size_t n) __attribute__((always_inline)) {
        if (__builtin_expect(static_cast<std::size_t>(limit - cursor) < n + kCopyOverrun, 0)) {
            out.moveTo(cursor);
            out.ensure(n + kCopyOverrun);
            cursor = out.cursor();
            limit = out.limit();
        }
    };
    // Callers ensure room first.
    auto put = [&](std::string_view bytes) __attribute__((always_inline)) {
        OutputBuffer::copyShort(cursor, bytes.data(), bytes.size());
        cursor += bytes.size();
    };
    auto putByte = [&](char byte) __attribute__((always_inline)) { *cursor++ = byte; };
    // Whether p lies in the source with that many bytes after it (a pointer
    // before the source gives an offset too large for any end).
    auto readableUpTo = [&](const char* p, std::size_t ends) __attribute__((always_inline)) {
        return reinterpret_cast<std::uintptr_t>(p) - sourceStart < ends;
    };
    // Like put, for bytes that lie in the source: one 32-byte store where
    // the source lets it read that far. One size for every short name: names
    // of 8 bytes or fewer and longer ones alternate in most documents, and
    // the branch between an 8- and a 16-byte store was the walk's most
    // mispredicted one on them (callgrind's branch simulation, xkb rules).
    auto putFromSource = [&](std::string_view bytes) __attribute__((always_inline)) {
        const char* const from = bytes.data();
        const std::size_t n = bytes.size();
        if (n <= kCopyOverrun && readableUpTo(from, ends32)) {
            copyOverrun<V>(cursor, from);
        } else {
            OutputBuffer::copyShort(cursor, from, n);
        }
        cursor += n;
    };

    // Copies value escaped by the rule. The caller has ensured room for the
    // value as it stands and for more bytes after it; most values have
    // nothing to replace and go out in one copy, and a short one is searched
    // in one load that reads on into the source.
    auto putEscaped = [&](std::string_view value, std::size_t more, EscapeRule rule, auto set)
                          __attribute__((always_inline)) {
        if (value.empty()) return;  // an empty value may have no bytes at all to point at
        const char* const first = value.data();
        if (value.size() < V::kWidth && readableUpTo(first, endsVector)) {
            const std::uint64_t hits = V::keepFirst(EscapeHits<V, decltype(set)>::in(V::load(first)), value.size());
            if (__builtin_expect(hits == 0, 1)) {
                putFromSource(value);
                return;
            }
            out.moveTo(cursor);
            appendEscapedFrom<V>(value, first + V::firstHit(hits), rule, set, readableEnd, out);
        } else {
            out.moveTo(cursor);
            appendLongEscaped<V>(value, rule, set, readableEnd, out);
        }
        cursor = out.cursor();
        limit = out.limit();
        ensure(more);
    };

    // The levels of indentation before a line at depth: the walk's depth
    // starts from 0 at start's level.
    const std::int32_t levelsAbove = Ranged ? startLevel : 0;
    auto indentation = [&](std::int32_t walkDepth) __attribute__((always_inline)) {
        const std::int32_t depth = walkDepth + levelsAbove;
        if (!Pretty || depth <= 0) return;
        ensure(kIndent.size() * static_cast<std::size_t>(depth));
        for (std::int32_t level = 0; level < depth; ++level) put(kIndent);
    };
    auto lineEnd = [&]() __attribute__((always_inline)) {
        if (!Pretty) return;
        ensure(1);
        putByte('\n');
    };

    // ---- records ----

    // A CDATA section is written back as a section wherever it stands: its
    // bytes mean themselves, so escaping them would change what they say.
    auto writeCData = [&](NodeIndex index) __attribute__((always_inline)) {
        const std::string_view bytes = nodeValue(table, index);
        ensure(kCDataOpen.size() + bytes.size() + kCDataClose.size());
        put(kCDataOpen);
        put(bytes);
        put(kCDataClose);
    };
    // The start tag; true when the element has children, whose end tag is then still to come.
    // Each piece ensures room for what follows it up to the tag's end ("/>" at most).
    // after becomes the index past the element's last attribute.
    auto writeStartTag = [&](const NodeRecord& record, std::int32_t depth, NodeIndex& after)
                             __attribute__((always_inline)) {
        const std::string_view name(record.name, record.nameLength);
        indentation(depth);
        ensure(1 + name.size() + kEmptyElementClose.size());
        putByte('<');
        putFromSource(name);
        for (NodeIndex a = record.firstAttribute; a != kNoNode; a = nodes[a].nextSibling) {
            after = a + 1;
            const NodeRecord& attribute = nodes[a];
            const std::string_view attributeName(attribute.name, attribute.nameLength);
            const std::string_view value = nodeValue(table, a);
            // After the value: its closing quote and the tag's end.
            constexpr std::size_t kAfterValue = 1 + kEmptyElementClose.size();
            ensure(1 + attributeName.size() + kAttributeOpen.size() + value.size() + kAfterValue);
            putByte(' ');
            putFromSource(attributeName);
            put(kAttributeOpen);
            putEscaped(value, kAfterValue, EscapeRule::Attribute, AttributeEscapes{});
            putByte('"');
        }
        if (record.firstChild == kNoNode) {
            put(kEmptyElementClose);
            lineEnd();
            return false;
        }
        putByte('>');
        return true;
    };
    auto writeText = [&](NodeIndex index) __attribute__((always_inline)) {
        const std::string_view text = nodeValue(table, index);
        ensure(text.size());
        putEscaped(text, 0, EscapeRule::Text, TextEscapes{});
    };
    // A text shorter than a vector, read in one load that reads on into the
    // source: the bytes searched for escapes are the bytes then stored, so a
    // text with nothing to replace costs one load, one test and one store.
    // Its length, or 0 for any other text (bytes are then left unset). A long
    // value's record holds no length, so it never passes for a short one.
    static_assert(V::kWidth <= kCopyOverrun, "a short text is stored as a whole vector");
    auto loadPlainShortText = [&](const NodeRecord& record, typename V::Vector& bytes)
                                  __attribute__((always_inline)) -> std::size_t {
        const std::size_t length = record.valueLength;
        const std::size_t offset = record.valueOffset;
        if (length - 1 >= V::kWidth - 1 || offset >= endsVector) return 0;
        bytes = V::load(source + offset);
        if (V::keepFirst(EscapeHits<V, TextEscapes>::in(bytes), length) != 0) return 0;
        return length;
    };
    // Callers ensure room first.
    auto putVector = [&](const typename V::Vector& bytes, std::size_t length) __attribute__((always_inline)) {
        std::memcpy(cursor, &bytes, sizeof bytes);
        cursor += length;
    };
    auto writeShortText = [&](const NodeRecord& record) __attribute__((always_inline)) {
        typename V::Vector bytes;
        const std::size_t length = loadPlainShortText(record, bytes);
        if (length == 0) return false;
        ensure(length);
        putVector(bytes, length);
        return true;
    };
    auto writeEndTag = [&](std::string_view name) __attribute__((always_inline)) {
        ensure(kEndTagOpen.size() + name.size() + 1);
        put(kEndTagOpen);
        putFromSource(name);
        putByte('>');
        lineEnd();
    };

    // ---- the walk ----

    // An element whose children are being written: its name for the end
    // tag, its next sibling, and whether one of its children is an element
    // (pretty output then puts each child element on a line).
    struct OpenElement {
        const char* name;
        std::uint32_t nameLength;
        NodeIndex nextSibling;
        bool elementContent;
    };
    OpenElement open[kMaxDepth + 1];
    int depth = -1;  // open[depth] is the innermost element being written
    NodeIndex node = start;
    // Records are visited in ascending order, so the index passed tells how
    // much has been done: one comparison a record instead of a count.
    // An index, like the records', so that the test needs no widening; it
    // stops short of kNoNode, which no record has.
    auto pollAfter = [](NodeIndex index) {
        constexpr NodeIndex kLastPoll = kNoNode - 1;
        return index < kLastPoll - InterruptPoller::kUnitsPerCheck ? index + InterruptPoller::kUnitsPerCheck
                                                                  : kLastPoll;
    };
    NodeIndex nextPoll = pollAfter(start);
    while (true) {
        if (Ranged && node == stopAt) break;
        if (__builtin_expect(node >= nextPoll, 0)) {
            interrupts.tick(InterruptPoller::kUnitsPerCheck);
            nextPoll = pollAfter(node);
        }
        const NodeRecord& record = nodes[node];
        // Records are visited in ascending order, mostly one after the other,
        // but each index is read from the record before: the loads form a
        // chain that the processor cannot run ahead on by itself.
        __builtin_prefetch(&record + kPrefetchRecords);
        NodeIndex next = record.nextSibling;
        // A record's attributes follow it, then its children, then the rest in
        // document order: the next record to visit is mostly the one after.
        NodeIndex after = node + 1;
        switch (record.kind) {
            case NodeKind::Element:
                if (writeStartTag(record, depth + 1, after)) {
                    // One text child: written with the end tag at once, without opening the element.
                    const NodeRecord& child = nodes[record.firstChild];
                    if (child.kind == NodeKind::Text && child.nextSibling == kNoNode) {
                        if (!writeShortText(child)) writeText(record.firstChild);
                        writeEndTag(std::string_view(record.name, record.nameLength));
                        after = record.firstChild + 1;
                        break;
                    }
                    const bool elementContent = Pretty && hasElementChild(nodes, node);
                    if (elementContent) lineEnd();
                    open[++depth] = OpenElement{record.name, record.nameLength, next, elementContent};
                    node = nextVisited(record.firstChild, after);
                    continue;
                }
                break;
            case NodeKind::Text:
                if (!writeShortText(record)) writeText(node);
                break;
            case NodeKind::CData: writeCData(node); break;
            default: break;  // the document record and attributes write nothing of their own
        }
        // Done with node: on to its next sibling, closing every element
        // whose last child it was. The start node's siblings are written by
        // a Ranged walk only.
        while (next == kNoNode && depth >= 0) {
            const OpenElement& closing = open[depth--];
            if (closing.elementContent) indentation(depth + 1);
            writeEndTag(std::string_view(closing.name, closing.nameLength));
            next = closing.nextSibling;
        }
        if (depth < 0 && (!Ranged || next == kNoNode)) break;
        node = nextVisited(next, after);
    }
    out.moveTo(cursor);
}

template <class V>
void writeSubtree(const NodeTable& table, NodeIndex start, bool pretty, OutputBuffer& out) {
    if (pretty) {
        writeSubtreeAs<V, true>(table, start, out);
    } else {
        writeSubtreeAs<V, false>(table, start, out);
    }
}

template <class V>
void writeRange(const NodeTable& table, NodeIndex start, NodeIndex stopAt, bool pretty, std::int32_t startLevel,
                OutputBuffer& out) {
    if (pretty) {
        writeSubtreeAs<V, true, true>(table, start, out, stopAt, startLevel);
    } else {
        writeSubtreeAs<V, false, true>(table, start, out, stopAt, startLevel);
    }
}

}  // namespace tarnwick
