// The parser's one pass, written once over a vector kind V (byte_search.hpp)
// that the searches for markup bytes use; parser.cpp and parser_avx2.cpp
// compile it for each kind, and buildNodeTable picks one at run time. Every
// kind gives the same table byte for byte.
//
// The pass keeps all it touches per byte in locals whose address never
// leaves the function (the input cursor, the table's arrays, the next index,
// the innermost open element), so that stores into the node array cannot be taken
// to change them; it builds each record in registers and stores it once; and
// it reaches the table object only to grow it, which the up-front reservation
// makes rare.
//
// Everything here is a template over V: code compiled for AVX2 includes this
// header inside its target region, and must get copies of its own. Every
// helper that reaches the pass's state is inlined: called out of line, it
// would take the address of that state and force it out of registers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "document/node_table.hpp"
#include "document/parser.hpp"
#include "document/parser_support.hpp"
#include "runtime/interruption.hpp"
#include "text/byte_classes.hpp"
#include "text/byte_search.hpp"

namespace tarnwick {

template <class V>
void runParsePass(const char* const begin, const std::size_t length, NodeTable& table, FaultsAhead& faults) {
    const char* const end = begin + length;

    // The innermost open element, and how many are open. The others need no
    // stack: an element's parent is in the parents array, and once it
    // closes, its parent's next child is linked after it.
    NodeIndex topElement = kDocumentNode;
    int depth = 0;
    NodeRecord* nodes = table.nodes;
    NodeIndex* parents = table.parents;
    auto capacity = static_cast<NodeIndex>(table.capacity);
    NodeIndex next = kDocumentNode + 1;
    InterruptPoller interrupts;
    // Records are written this far ahead of use: the writes then find their
    // cache lines already owned instead of waiting for each in turn.
    // Sixteen records (512 bytes) ahead covers a trip to memory at the rate
    // records are written here; nearer lost time in the wide and catalog
    // documents, farther gained nothing.
    constexpr std::size_t kPrefetchRecords = 16;

    storeRecord(nodes + kNoNode, nullptr, 0, kNoNode, kNoNode, 0, 0, NodeKind::Document, 0);
    storeRecord(nodes + kDocumentNode, nullptr, 0, kNoNode, kNoNode, 0, 0, NodeKind::Document, 0);
    parents[kNoNode] = parents[kDocumentNode] = kNoNode;
    NodeIndex* topLink = &nodes[kDocumentNode].firstChild;

    // ---- searches ----

    auto find = [end](const char* from, char byte) __attribute__((always_inline)) {
        return from < end ? findFirstOf<V>(from, end, OneByte{byte}) : end;
    };
    auto findClosing = [end](const char* from, std::string_view word) __attribute__((always_inline)) {
        return findWord<V>(from, end, word);
    };
    auto skipPast = [end](const char* from, std::string_view word) __attribute__((always_inline)) {
        return skipPastWord<V>(from, end, word);
    };
    auto startsWith = [end](const char* at, std::string_view word) __attribute__((always_inline)) {
        return startsWithWord<V>(at, end, word);
    };
    // A run of name bytes or of spaces, or a search for ">", that starts
    // before this point stops at the last ">" of the text at the latest, so
    // it needs no bound per byte. Found once, from the back.
    const char* const closedBefore = pastLastOf(begin, end, '>');
    // The first byte from p on that ends the run, where one must come before
    // the end of the text: four bytes a step, each read only once the ones
    // before it belong to the run, for one increment and no loop test per byte.
    auto firstEnding = [](const char* p, auto endsRun) __attribute__((always_inline)) {
        for (;; p += 4) {
            if (endsRun(p[0])) return p;
            if (endsRun(p[1])) return p + 1;
            if (endsRun(p[2])) return p + 2;
            if (endsRun(p[3])) return p + 3;
        }
    };
    auto skipClass = [&](const char* p, std::uint8_t classes) __attribute__((always_inline)) {
        if (p < closedBefore) return firstEnding(p, [classes](char c) { return !hasClass(c, classes); });
        while (p < end && hasClass(*p, classes)) ++p;
        return p;
    };
    auto skipSpace = [&](const char* p) __attribute__((always_inline)) { return skipClass(p, char_class::Space); };
    auto skipName = [&](const char* p) __attribute__((always_inline)) { return skipClass(p, char_class::NameChar); };
    auto offsetOf = [begin](const char* at) __attribute__((always_inline)) {
        return static_cast<std::uint32_t>(at - begin);
    };

    // ---- records ----

    // The next index at which claim has more to do than count: the end of the
    // array, or the next progress report, whichever comes first. One test
    // per record then stands for both.
    auto checkpointAfter = [&capacity](NodeIndex index) __attribute__((always_inline)) {
        const std::uint64_t report = (std::uint64_t{index} / kRecordsPerProgressReport + 1) * kRecordsPerProgressReport;
        return static_cast<NodeIndex>(std::min<std::uint64_t>(report, capacity));
    };
    NodeIndex checkpoint = checkpointAfter(next - 1);

    // The next free index, with room for its record.
    auto claim = [&]() __attribute__((always_inline)) {
        if (__builtin_expect(next == checkpoint, 0)) {
            if (next == capacity) {
                // The link into the array is kept as a position and set again once it has moved.
                const auto linkOffset = reinterpret_cast<const char*>(topLink) - reinterpret_cast<const char*>(nodes);
                faults.stop();  // the arrays move
                growNodeTable(table, next);
                nodes = table.nodes;
                parents = table.parents;
                capacity = static_cast<NodeIndex>(table.capacity);
                topLink = reinterpret_cast<NodeIndex*>(reinterpret_cast<char*>(nodes) + linkOffset);
            }
            if (next % kRecordsPerProgressReport == 0) {
                faults.reached(next);
                // Every step that reads markup makes a record, or closes an
                // element that made one, or is counted where it is taken:
                // counting the records here counts the pass's work.
                interrupts.tick(kRecordsPerProgressReport);
            }
            checkpoint = checkpointAfter(next);
        }
        __builtin_prefetch(nodes + next + kPrefetchRecords, 1);
        return next++;
    };
    // Links the record at index as the next child of the innermost open element.
    auto linkChild = [&](NodeIndex index) __attribute__((always_inline)) {
        *topLink = index;
        topLink = &nodes[index].nextSibling;
        parents[index] = topElement;
    };
    // The element at index becomes the innermost open one, if the limit allows.
    auto open = [&](NodeIndex index) __attribute__((always_inline)) {
        if (depth == kMaxDepth) return;
        ++depth;
        topElement = index;
        topLink = &nodes[index].firstChild;
    };
    auto close = [&]() __attribute__((always_inline)) {
        if (depth == 0) {
            interrupts.tick();  // closes nothing, and makes no record
            return;
        }
        --depth;
        topLink = &nodes[topElement].nextSibling;
        topElement = parents[topElement];
    };
    // A record with a value; lengths beyond 16 bits go to the side table.
    auto storeWithValue = [&](NodeIndex index, const char* name, std::uint32_t nameLength, NodeIndex nextSibling,
                              NodeKind kind, const char* from, const char* to) __attribute__((always_inline)) {
        const auto valueLength = static_cast<std::size_t>(to - from);
        if (valueLength <= std::numeric_limits<std::uint16_t>::max()) {
            storeRecord(nodes + index, name, nameLength, nextSibling, kNoNode, offsetOf(from),
                        static_cast<std::uint16_t>(valueLength), kind, 0);
        } else {
            storeRecord(nodes + index, name, nameLength, nextSibling, kNoNode,
                        addLongValue(table, offsetOf(from), valueLength), 0, kind, record_flags::valueIsLong);
        }
    };
    // Character data is read in place: the document keeps its source alive
    // for as long as the table. Its records have no name.
    auto appendCharacterData = [&](NodeKind kind, const char* from, const char* to) __attribute__((always_inline)) {
        const NodeIndex index = claim();
        linkChild(index);
        storeWithValue(index, nullptr, 0, kNoNode, kind, from, to);
    };

    // ---- markup ----

    // Inside a tag that starts before closedBefore, every byte up to the
    // tag's first quoted value lies before it too: a "<" or any other byte
    // that is not ">" has a ">" somewhere after it, below closedBefore. So
    // does every byte after a value that closes below closedBefore. Such a
    // stretch is read "bounded", with no test against the end of the text;
    // the rest of a tag, only ever in the last one of a text, with the tests.
    // bounded is std::true_type or std::false_type.
    auto inText = [end](auto bounded, const char* at) __attribute__((always_inline)) {
        return decltype(bounded)::value || at < end;
    };
    auto skipSpaceIn = [&](auto bounded, const char* at) __attribute__((always_inline)) {
        if constexpr (decltype(bounded)::value)
            return firstEnding(at, [](char c) { return !hasClass(c, char_class::Space); });
        else
            return skipSpace(at);
    };
    auto skipNameIn = [&](auto bounded, const char* at) __attribute__((always_inline)) {
        if constexpr (decltype(bounded)::value)
            return firstEnding(at, [](char c) { return !hasClass(c, char_class::NameChar); });
        else
            return skipName(at);
    };

    struct AttributesRead {
        const char* p;
        bool outOfBounds;  // a value closed at or past closedBefore: go on unbounded
    };
    // Attribute records follow their element directly, the first at the next
    // index, and are linked only through the element's attribute list. From
    // p, at an attribute's name or at the space before one, to the first byte
    // that begins none; element is the index of their element.
    auto readAttributes = [&](auto bounded, const char* p, NodeIndex element) __attribute__((always_inline)) {
        for (;;) {
            p = skipSpaceIn(bounded, p);
            if (!(inText(bounded, p) && hasClass(*p, char_class::NameStart))) return AttributesRead{p, false};
            const char* const attributeName = p;
            p = skipNameIn(bounded, p + 1);
            const auto attributeNameLength = static_cast<std::uint32_t>(p - attributeName);
            const NodeIndex attribute = claim();
            parents[attribute] = kNoNode;
            if (attribute != element + 1) nodes[attribute - 1].nextSibling = attribute;
            p = skipSpaceIn(bounded, p);
            if (!(inText(bounded, p) && *p == '=')) {
                storeRecord(nodes + attribute, attributeName, attributeNameLength, kNoNode, kNoNode, 0, 0,
                            NodeKind::Attribute, 0);
                continue;
            }
            p = skipSpaceIn(bounded, p + 1);
            if (!(inText(bounded, p) && (*p == '"' || *p == '\''))) {
                storeRecord(nodes + attribute, attributeName, attributeNameLength, kNoNode, kNoNode, 0, 0,
                            NodeKind::Attribute, 0);
                continue;
            }
            const char* const valueStart = p + 1;
            // Bounded, the value starts inside the text.
            const char* const valueEnd = decltype(bounded)::value
                                             ? findFirstOf<V>(valueStart, end, OneByte{*p})
                                             : find(valueStart, *p);
            storeWithValue(attribute, attributeName, attributeNameLength, kNoNode, NodeKind::Attribute, valueStart,
                           valueEnd);
            if constexpr (decltype(bounded)::value) {
                // The closing quote is not ">": a byte below closedBefore follows it.
                if (__builtin_expect(valueEnd >= closedBefore, 0))
                    return AttributesRead{valueEnd == end ? end : valueEnd + 1, true};
                p = valueEnd + 1;
            } else {
                p = valueEnd == end ? end : valueEnd + 1;
            }
        }
    };

    auto parseStartTag = [&](auto bounded, const char* lt) __attribute__((always_inline)) {
        const char* const name = lt + 1;
        const char* p = skipNameIn(bounded, name + 1);  // its first byte is a NameStart byte
        const auto nameLength = static_cast<std::uint32_t>(p - name);
        const NodeIndex index = claim();
        linkChild(index);

        // Most tags end right at the name.
        if (inText(bounded, p) && *p == '>') {
            storeRecord(nodes + index, name, nameLength, kNoNode, kNoNode, 0, 0, NodeKind::Element, 0);
            open(index);
            return p + 1;
        }
        // Bounded, a "/" is not ">", so the byte after it is in the text.
        if ((decltype(bounded)::value || end - p >= 2) && p[0] == '/' && p[1] == '>') {
            storeRecord(nodes + index, name, nameLength, kNoNode, kNoNode, 0, 0, NodeKind::Element, 0);
            return p + 2;
        }

        p = skipSpaceIn(bounded, p);
        const bool hasAttributes = inText(bounded, p) && hasClass(*p, char_class::NameStart);
        storeRecord(nodes + index, name, nameLength, kNoNode, hasAttributes ? index + 1 : kNoNode, 0, 0,
                    NodeKind::Element, 0);
        if (hasAttributes) {
            AttributesRead read = readAttributes(bounded, p, index);
            if constexpr (decltype(bounded)::value) {
                if (__builtin_expect(read.outOfBounds, 0)) read = readAttributes(std::false_type{}, read.p, index);
            }
            p = read.p;
        }

        bool selfClosing = false;
        if (p < end && *p == '/') {
            selfClosing = true;
            ++p;
        }
        if (p < end && *p == '>') ++p;
        if (!selfClosing) open(index);
        return p;
    };

    // Brackets of an internal subset are counted so that its ">" bytes do
    // not end the declaration; quotes get no special treatment.
    auto skipDoctype = [end](const char* lt) {
        int brackets = 0;
        for (const char* p = lt + 1; p < end; ++p) {
            const char c = *p;
            if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                if (brackets > 0) --brackets;
            } else if (c == '>' && brackets == 0) {
                return p + 1;
            }
        }
        return end;
    };

    // Markup that makes no element: comments, CDATA sections, declarations,
    // processing instructions, and a stray "<" that begins none of them.
    auto parseOtherMarkup = [&](const char* lt, char c) __attribute__((always_inline)) {
        interrupts.tick();  // makes no record, but for a CDATA section
        switch (c) {
            case '!':
                if (startsWith(lt, markup::kCommentOpen))
                    return skipPast(lt + markup::kCommentOpen.size(), markup::kCommentClose);
                if (startsWith(lt, markup::kCDataOpen)) {
                    const char* start = lt + markup::kCDataOpen.size();
                    const char* close = findClosing(start, markup::kCDataClose);
                    appendCharacterData(NodeKind::CData, start, close);
                    return close == end ? end : close + markup::kCDataClose.size();
                }
                if (startsWith(lt, markup::kDoctypeOpen) || startsWith(lt, markup::kDoctypeOpenLower))
                    return skipDoctype(lt);
                return skipPast(lt + markup::kLeadLength, ">");
            case '?': return skipPast(lt + markup::kLeadLength, markup::kProcessingInstructionClose);
            case '>': return lt + markup::kLeadLength;  // an empty "<>" is dropped
            default: return skipPast(lt + markup::kLeadLength, ">");
        }
    };

    // The markup at lt, which has a byte after it.
    auto parseMarkup = [&](auto bounded, const char* lt) __attribute__((always_inline)) {
        const char c = lt[1];
        if (hasClass(c, char_class::NameStart)) return parseStartTag(bounded, lt);
        if (c == '/') {
            // An end tag always closes the innermost open element, whatever it
            // says, so its name is not read: the tag ends at the first ">".
            // Names are short: a byte loop finds it sooner than a search.
            const char* const name = lt + markup::kLeadLength;
            close();
            const bool ends = decltype(bounded)::value || name < closedBefore;
            return ends ? firstEnding(name, [](char c) { return c == '>'; }) + 1 : end;
        }
        return parseOtherMarkup(lt, c);
    };

    // ---- the pass ----

    const char* p = begin;
    while (p < end) {
        // Markup mostly follows markup: no search for a "<" that is already here.
        const char* lt = *p == '<' ? p : find(p, '<');
        if (lt != p) appendCharacterData(NodeKind::Text, p, lt);
        // A "<" below closedBefore has a ">" after it, so lt[1] is in the text.
        if (lt < closedBefore) {
            p = parseMarkup(std::true_type{}, lt);
        } else {
            if (end - lt <= 1) break;  // no "<" left, or "<" is the last byte
            p = parseMarkup(std::false_type{}, lt);
        }
    }
    table.count = next;
    // The root is the first element among the document's children.
    NodeIndex root = nodes[kDocumentNode].firstChild;
    while (root != kNoNode && nodes[root].kind != NodeKind::Element) root = nodes[root].nextSibling;
    table.root = root;
}

}  // namespace tarnwick
