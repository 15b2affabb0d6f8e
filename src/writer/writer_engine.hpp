// The writer's walk, written once over a vector kind V (byte_search.hpp)
// that its searches for bytes to escape use; serializer.cpp and
// serializer_avx2.cpp compile it for each kind. Every kind writes the same
// bytes.
//
// The walk is a loop over the records with a stack of open elements, not a
// recursion, so that the output cursor stays in a local for the whole
// subtree: stores of output bytes may alias anything, and a cursor kept in
// memory would be read back after each of them.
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

namespace tarnwick {

namespace writer_words {
constexpr std::string_view kIndent = "  ";  // one level of pretty output
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
constexpr std::string_view kEmptyElementClose = "/>";
constexpr std::string_view kEndTagOpen = "</";
constexpr std::string_view kAttributeOpen = "=\"";
}  // namespace writer_words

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

template <class V>
void writeSubtree(const NodeTable& table, NodeIndex start, bool pretty, OutputBuffer& out) {
    using namespace writer_words;
    const NodeRecord* const nodes = table.nodes;
    // Values and names lie in the source, so a search may read on past one.
    const char* const readableEnd = table.source + table.sourceLength;
    // A kilobyte of records ahead: measured on the catalog and the wide
    // document, 8 gained half as much, 64 no more.
    const NodeIndex kPrefetchRecords = 32;
    char* cursor = out.cursor();
    char* limit = out.limit();
    InterruptPoller interrupts;

    // ---- output ----

    auto ensure = [&](std::size_t n) __attribute__((always_inline)) {
        if (static_cast<std::size_t>(limit - cursor) < n) {
            out.moveTo(cursor);
            out.ensure(n);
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
    auto append = [&](std::string_view bytes) __attribute__((always_inline)) {
        ensure(bytes.size());
        put(bytes);
    };

    // Copies value with the rule's bytes replaced; ordinary stretches go out whole.
    auto appendEscaped = [&](std::string_view value, EscapeRule rule, auto set) __attribute__((always_inline)) {
        if (value.empty()) return;  // an empty value may have no bytes at all to point at
        const char* const first = value.data();
        const char* const end = first + value.size();
        const char* run = first;
        const char* p = first;
        while (true) {
            const char* special = findFirstOfWithin<V>(p, end, readableEnd, set);
            if (special == end) break;
            p = special + 1;
            if (*special == '&' && beginsReference(value, static_cast<std::size_t>(special - first))) continue;
            const std::string_view replacement = escapeFor(*special, rule);
            ensure(static_cast<std::size_t>(special - run) + replacement.size());
            put(std::string_view(run, static_cast<std::size_t>(special - run)));
            put(replacement);
            run = p;
        }
        append(std::string_view(run, static_cast<std::size_t>(end - run)));
    };

    auto indentation = [&](std::int32_t depth) __attribute__((always_inline)) {
        if (!pretty || depth <= 0) return;
        ensure(kIndent.size() * static_cast<std::size_t>(depth));
        for (std::int32_t level = 0; level < depth; ++level) put(kIndent);
    };
    auto lineEnd = [&]() __attribute__((always_inline)) {
        if (!pretty) return;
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
    auto hasElementChild = [&](NodeIndex index) __attribute__((always_inline)) {
        for (NodeIndex c = nodes[index].firstChild; c != kNoNode; c = nodes[c].nextSibling) {
            if (nodes[c].kind == NodeKind::Element) return true;
        }
        return false;
    };
    // The start tag; true when the element has children, whose end tag is then still to come.
    auto writeStartTag = [&](NodeIndex index, std::int32_t depth) __attribute__((always_inline)) {
        const NodeRecord& record = nodes[index];
        const std::string_view name = nodeName(table, index);
        indentation(depth);
        ensure(name.size() + 1);
        putByte('<');
        put(name);
        for (NodeIndex a = record.firstAttribute; a != kNoNode; a = nodes[a].nextSibling) {
            const std::string_view attributeName = nodeName(table, a);
            ensure(attributeName.size() + 1 + kAttributeOpen.size());
            putByte(' ');
            put(attributeName);
            put(kAttributeOpen);
            appendEscaped(nodeValue(table, a), EscapeRule::Attribute, AttributeEscapes{});
            ensure(1);
            putByte('"');
        }
        if (record.firstChild == kNoNode) {
            append(kEmptyElementClose);
            lineEnd();
            return false;
        }
        ensure(1);
        putByte('>');
        return true;
    };
    auto writeEndTag = [&](NodeIndex index) __attribute__((always_inline)) {
        const std::string_view name = nodeName(table, index);
        ensure(kEndTagOpen.size() + name.size() + 1);
        put(kEndTagOpen);
        put(name);
        putByte('>');
        lineEnd();
    };

    // ---- the walk ----

    // An element whose children are being written, and whether one of them
    // is an element (pretty output then puts each child element on a line).
    struct OpenElement {
        NodeIndex element;
        bool elementContent;
    };
    OpenElement open[kMaxDepth + 1];
    int depth = -1;  // open[depth] is the innermost element being written
    NodeIndex node = start;
    while (true) {
        interrupts.tick();
        // Records are visited in ascending order, mostly one after the other,
        // but each index is read from the record before: the loads form a
        // chain that the processor cannot run ahead on by itself.
        __builtin_prefetch(nodes + node + kPrefetchRecords);
        const NodeRecord& record = nodes[node];
        bool descended = false;
        switch (record.kind) {
            case NodeKind::Element:
                if (writeStartTag(node, depth + 1)) {
                    const bool elementContent = pretty && hasElementChild(node);
                    if (elementContent) lineEnd();
                    open[++depth] = OpenElement{node, elementContent};
                    node = record.firstChild;
                    descended = true;
                }
                break;
            case NodeKind::Text: appendEscaped(nodeValue(table, node), EscapeRule::Text, TextEscapes{}); break;
            case NodeKind::CData: writeCData(node); break;
            default: break;  // the document record and attributes write nothing of their own
        }
        if (descended) continue;
        // Done with node: on to its next sibling, closing every element
        // whose last child it was. The start node's siblings are not written.
        while (depth >= 0 && nodes[node].nextSibling == kNoNode) {
            const OpenElement& closing = open[depth--];
            if (closing.elementContent) indentation(depth + 1);
            writeEndTag(closing.element);
            node = closing.element;
        }
        if (depth < 0) break;
        node = nodes[node].nextSibling;
    }
    out.moveTo(cursor);
}

}  // namespace tarnwick
