// The parser's one pass, written once over a vector kind V (byte_search.hpp)
// that the searches for markup bytes use; parser.cpp and parser_avx2.cpp
// compile it for each kind, and buildNodeTable picks one at run time. Every
// kind gives the same table byte for byte.
//
// The pass keeps all it touches per byte in one object, local to
// runParsePass, whose members (the input cursor's bounds, the table's arrays,
// the next index, the innermost open element) the compiler can split into
// registers; it builds each record in registers and stores it once; and it
// reaches the table object only to grow it, which the up-front reservation
// makes rare.
//
// That split works only while the object's address never leaves the
// function: every member function is inlined, and the rare out-of-line calls
// get values, never the object (the pass past the text's last ">" gets a
// copy of it). The steps are members of one object rather
// than lambdas that call one another: the compiler splits an object reached
// through one pointer, but not a chain of closures each holding the address
// of the next, which left every counter of the pass in memory.
//
// Everything here is a template over V: code compiled for AVX2 includes this
// header inside its target region, and must get copies of its own.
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
class ParsePass {
public:
    [[gnu::always_inline]] ParsePass(const char* begin, std::size_t length, NodeTable& table, FaultsAhead& faults,
                                     InterruptPoller& interrupts)
        : begin_(begin),
          end_(begin + length),
          closedBefore_(pastLastOf(begin, begin + length, '>')),
          table_(table),
          faults_(faults),
          interrupts_(interrupts),
          nodes_(table.nodes),
          parents_(table.parents),
          capacity_(static_cast<NodeIndex>(table.capacity)) {
        storeFirstRecords(table);
        topLink_ = &nodes_[kDocumentNode].firstChild;
        checkpoint_ = checkpointAfter(next_ - 1);
    }

    [[gnu::always_inline]] void run() {
        // Below closedBefore_, a "<" has a ">" after it, so lt[1] is in the
        // text and the markup is read bounded. Markup mostly follows markup:
        // the test that keeps this loop below closedBefore_ then stands for
        // the test for the end of the text as well.
        const char* p = begin_;
        while (p < closedBefore_) {
            if (*p != '<') {
                const char* const lt = textRunEnd(p);
                appendCharacterData(NodeKind::Text, p, lt);
                p = lt;
                if (lt >= closedBefore_) break;
            }
            p = parseMarkup<true>(p);
        }
        finishPast(*this, p);
    }

private:
    // The rest of the pass, from p at or past closedBefore_, where no markup
    // is closed, and the table's count and root. Out of line, on a copy of
    // the pass: inlined, its copy of the steps took registers from the loop
    // above, which then kept more of the pass in memory.
    [[gnu::noinline]] static void finishPast(ParsePass pass, const char* p) { pass.readPast(p); }
    [[gnu::always_inline]] void readPast(const char* p) {
        while (p < end_) {
            if (*p != '<') {
                const char* const lt = textRunEnd(p);
                appendCharacterData(NodeKind::Text, p, lt);
                p = lt;
            }
            if (end_ - p <= 1) break;  // no "<" left, or "<" is the last byte
            p = parseMarkup<false>(p);
        }
        table_.count = next_;
        // The root is the first element among the document's children.
        NodeIndex root = nodes_[kDocumentNode].firstChild;
        while (root != kNoNode && nodes_[root].kind != NodeKind::Element) root = nodes_[root].nextSibling;
        table_.root = root;
    }

private:
    // Records are written this far ahead of use: the writes then find their
    // cache lines already owned instead of waiting for each in turn.
    // Sixteen records (512 bytes) ahead covers a trip to memory at the rate
    // records are written here; nearer lost time in the wide and catalog
    // documents, farther gained nothing. Element and attribute records ask
    // for it, text and CDATA records do not: one of those stands between
    // two pieces of markup at most, and a line of two records is mostly
    // asked for by the element beside it. Without the prefetch for
    // attributes, the attribute-heavy document took longer; without it for
    // text, every document counted fewer instructions.
    static constexpr std::size_t kPrefetchRecords = 16;

    // ---- searches ----

    // Where the text from p on, which is not a "<", ends: at the next "<",
    // or at end_; it runs on at least to the next byte. Only the 32-byte
    // vectors gain from the search meant for long runs: with the narrower
    // kinds, the register it takes cost more in the rest of the pass than
    // its steps saved.
    [[gnu::always_inline]] const char* textRunEnd(const char* p) const {
        if constexpr (V::kWidth >= 32)
            return findFirstOfInLongRun<V>(p + 1, end_, ByteSet<'<'>{});
        else
            return findFirstOf<V>(p + 1, end_, ByteSet<'<'>{});
    }

    [[gnu::always_inline]] const char* findClosing(const char* from, std::string_view word) const {
        return findWord<V>(from, end_, word);
    }
    [[gnu::always_inline]] const char* skipPast(const char* from, std::string_view word) const {
        return skipPastWord<V>(from, end_, word);
    }
    [[gnu::always_inline]] bool startsWith(const char* at, std::string_view word) const {
        return startsWithWord<V>(at, end_, word);
    }

    // The first byte from p on that ends the run, where one must come before
    // the end of the text: four bytes a step, each read only once the ones
    // before it belong to the run, for one increment and no loop test per byte.
    template <class EndsRun>
    [[gnu::always_inline]] static const char* firstEnding(const char* p, EndsRun endsRun) {
        for (;; p += 4) {
            if (endsRun(p[0])) return p;
            if (endsRun(p[1])) return p + 1;
            if (endsRun(p[2])) return p + 2;
            if (endsRun(p[3])) return p + 3;
        }
    }
    template <std::uint8_t kClasses>
    [[gnu::always_inline]] static const char* firstNotOf(const char* p) {
        return firstEnding(p, [](char c) { return !hasClass(c, kClasses); });
    }

    // A run of name bytes or of spaces, or a search for ">", that starts
    // before closedBefore_ stops at the last ">" of the text at the latest, so
    // it needs no bound per byte.
    template <std::uint8_t kClasses>
    [[gnu::always_inline]] const char* skipClass(const char* p) const {
        if (p < closedBefore_) return firstNotOf<kClasses>(p);
        while (p < end_ && hasClass(*p, kClasses)) ++p;
        return p;
    }

    // ---- records ----

    // The next index at which claim has more to do than count: the end of the
    // array, or the next progress report, whichever comes first. One test
    // per record then stands for both.
    [[gnu::always_inline]] NodeIndex checkpointAfter(NodeIndex index) const {
        const std::uint64_t report = (std::uint64_t{index} / kRecordsPerProgressReport + 1) * kRecordsPerProgressReport;
        return static_cast<NodeIndex>(std::min<std::uint64_t>(report, capacity_));
    }

    // The next free index, with room for its record.
    [[gnu::always_inline]] NodeIndex claim() {
        if (__builtin_expect(next_ == checkpoint_, 0)) {
            if (next_ == capacity_) {
                // The link into the array is kept as a position and set again once it has moved.
                const auto linkOffset = reinterpret_cast<const char*>(topLink_) - reinterpret_cast<const char*>(nodes_);
                faults_.stop();  // the arrays move
                growNodeTable(table_, next_);
                nodes_ = table_.nodes;
                parents_ = table_.parents;
                capacity_ = static_cast<NodeIndex>(table_.capacity);
                topLink_ = reinterpret_cast<NodeIndex*>(reinterpret_cast<char*>(nodes_) + linkOffset);
            }
            if (next_ % kRecordsPerProgressReport == 0) {
                faults_.reached(next_);
                // Every step that reads markup makes a record, or closes an
                // element that made one, or is counted where it is taken:
                // counting the records here counts the pass's work.
                interrupts_.tick(kRecordsPerProgressReport);
            }
            checkpoint_ = checkpointAfter(next_);
        }
        return next_++;
    }
    // The same, for a record of markup, whose line ahead is asked for.
    [[gnu::always_inline]] NodeIndex claimAhead() {
        const NodeIndex index = claim();
        __builtin_prefetch(nodes_ + index + kPrefetchRecords, 1);
        return index;
    }
    // Links the record at index as the next child of the innermost open element.
    [[gnu::always_inline]] void linkChild(NodeIndex index) {
        *topLink_ = index;
        topLink_ = &nodes_[index].nextSibling;
        parents_[index] = topElement_;
    }
    // The element at index becomes the innermost open one, if the limit allows.
    [[gnu::always_inline]] void open(NodeIndex index) {
        if (depth_ == kMaxDepth) return;
        ++depth_;
        topElement_ = index;
        topLink_ = &nodes_[index].firstChild;
    }
    [[gnu::always_inline]] void close() {
        // Only the document is open exactly when no element is.
        if (topElement_ == kDocumentNode) {
            interrupts_.tick();  // closes nothing, and makes no record
            return;
        }
        --depth_;
        topLink_ = &nodes_[topElement_].nextSibling;
        topElement_ = parents_[topElement_];
    }
    [[gnu::always_inline]] std::uint32_t offsetOf(const char* at) const {
        return static_cast<std::uint32_t>(at - begin_);
    }
    // A record with a value; lengths beyond 16 bits go to the side table.
    [[gnu::always_inline]] void storeWithValue(NodeIndex index, const char* name, std::uint32_t nameLength,
                                               NodeIndex nextSibling, NodeKind kind, const char* from, const char* to) {
        const auto valueLength = static_cast<std::size_t>(to - from);
        if (valueLength <= std::numeric_limits<std::uint16_t>::max()) {
            storeRecord(nodes_ + index, name, nameLength, nextSibling, kNoNode, offsetOf(from),
                        static_cast<std::uint16_t>(valueLength), kind, 0);
        } else {
            storeRecord(nodes_ + index, name, nameLength, nextSibling, kNoNode,
                        addLongValue(table_, offsetOf(from), valueLength), 0, kind, record_flags::valueIsLong);
        }
    }
    // Character data is read in place: the document keeps its source alive
    // for as long as the table. Its records have no name.
    [[gnu::always_inline]] void appendCharacterData(NodeKind kind, const char* from, const char* to) {
        const NodeIndex index = claim();
        linkChild(index);
        storeWithValue(index, nullptr, 0, kNoNode, kind, from, to);
    }

    // ---- markup ----

    // Inside a tag that starts before closedBefore_, every byte up to the
    // tag's first quoted value lies before it too: a "<" or any other byte
    // that is not ">" has a ">" somewhere after it, below closedBefore_. So
    // does every byte after a value that closes below closedBefore_. Such a
    // stretch is read "bounded", with no test against the end of the text;
    // the rest of a tag, only ever in the last one of a text, with the tests.
    template <bool kBounded>
    [[gnu::always_inline]] bool inText(const char* at) const {
        return kBounded || at < end_;
    }
    template <bool kBounded>
    [[gnu::always_inline]] const char* skipSpaceIn(const char* at) const {
        if constexpr (kBounded)
            return firstNotOf<char_class::Space>(at);
        else
            return skipClass<char_class::Space>(at);
    }
    template <bool kBounded>
    [[gnu::always_inline]] const char* skipNameIn(const char* at) const {
        if constexpr (kBounded)
            return firstNotOf<char_class::NameChar>(at);
        else
            return skipClass<char_class::NameChar>(at);
    }

    // Where the attributes stop: at a ">" that ends the tag; past a value
    // that closed at or past closedBefore_, from where to go on unbounded; or
    // at any other byte that begins no attribute.
    enum class AttributesStop : std::uint8_t { Other, TagEnd, OutOfBounds };
    struct AttributesRead {
        const char* p;
        AttributesStop stop;
    };
    // The first byte from p on, at most end_, that is the quote.
    template <char kQuote>
    [[gnu::always_inline]] const char* findQuote(const char* p) const {
        return findFirstOf<V>(p, end_, ByteSet<kQuote>{});
    }
    [[gnu::always_inline]] static bool isQuote(char c) { return c == '"' || c == '\''; }
    // Attribute records follow their element directly, the first at the next
    // index, and are linked only through the element's attribute list. From
    // p, at the first byte of an attribute's name, to the first byte after
    // the attributes that begins none; element is the index of their element.
    // Most attributes are written name="value": the space that may stand
    // around the "=" is looked for only where that shape is missing.
    template <bool kBounded>
    [[gnu::always_inline]] AttributesRead readAttributes(const char* p, NodeIndex element) {
        for (;;) {
            const char* const attributeName = p;
            p = skipNameIn<kBounded>(p + 1);
            const auto attributeNameLength = static_cast<std::uint32_t>(p - attributeName);
            const NodeIndex attribute = claimAhead();
            parents_[attribute] = kNoNode;
            if (attribute != element + 1) nodes_[attribute - 1].nextSibling = attribute;
            const char* valueStart;
            const char* valueEnd;
            // Bounded, the "=" is not ">", so the byte after it is in the text.
            if ((kBounded || end_ - p >= 2) && p[0] == '=' && p[1] == '"') {
                valueStart = p + 2;
                valueEnd = findQuote<'"'>(valueStart);
            } else {
                bool hasValue = true;
                if (!(inText<kBounded>(p) && *p == '=')) {
                    p = skipSpaceIn<kBounded>(p);
                    hasValue = inText<kBounded>(p) && *p == '=';
                }
                if (hasValue) {
                    ++p;
                    if (!(inText<kBounded>(p) && isQuote(*p))) {
                        p = skipSpaceIn<kBounded>(p);
                        hasValue = inText<kBounded>(p) && isQuote(*p);
                    }
                }
                if (!hasValue) {
                    storeRecord(nodes_ + attribute, attributeName, attributeNameLength, kNoNode, kNoNode, 0, 0,
                                NodeKind::Attribute, 0);
                    if (!(inText<kBounded>(p) && hasClass(*p, char_class::NameStart)))
                        return AttributesRead{p, AttributesStop::Other};
                    continue;
                }
                valueStart = p + 1;
                // Bounded, the value starts inside the text.
                valueEnd = *p == '"' ? findQuote<'"'>(valueStart) : findQuote<'\''>(valueStart);
            }
            storeWithValue(attribute, attributeName, attributeNameLength, kNoNode, NodeKind::Attribute, valueStart,
                           valueEnd);
            if constexpr (kBounded) {
                // The closing quote is not ">": a byte below closedBefore_ follows it.
                if (__builtin_expect(valueEnd >= closedBefore_, 0))
                    return AttributesRead{valueEnd == end_ ? end_ : valueEnd + 1, AttributesStop::OutOfBounds};
                p = valueEnd + 1;
            } else {
                p = valueEnd == end_ ? end_ : valueEnd + 1;
            }
            // Most tags end right after their last value.
            if (inText<kBounded>(p) && *p == '>') return AttributesRead{p, AttributesStop::TagEnd};
            p = skipSpaceIn<kBounded>(p);
            if (!(inText<kBounded>(p) && hasClass(*p, char_class::NameStart)))
                return AttributesRead{p, AttributesStop::Other};
        }
    }

    // From p, past the name and attributes of the start tag of the element
    // at index, to past the tag. Bounded, p is below closedBefore_, and so is
    // the byte after a "/", which is not ">".
    template <bool kBounded>
    [[gnu::always_inline]] const char* finishStartTag(const char* p, NodeIndex index) {
        if (inText<kBounded>(p) && *p == '/') {
            ++p;
            return inText<kBounded>(p) && *p == '>' ? p + 1 : p;
        }
        open(index);
        return inText<kBounded>(p) && *p == '>' ? p + 1 : p;
    }

    template <bool kBounded>
    [[gnu::always_inline]] const char* parseStartTag(const char* lt) {
        const char* const name = lt + 1;
        const char* p = skipNameIn<kBounded>(name + 1);  // its first byte is a NameStart byte
        const auto nameLength = static_cast<std::uint32_t>(p - name);
        const NodeIndex index = claimAhead();
        linkChild(index);

        // Most tags end right at the name.
        if (inText<kBounded>(p) && *p == '>') {
            storeRecord(nodes_ + index, name, nameLength, kNoNode, kNoNode, 0, 0, NodeKind::Element, 0);
            open(index);
            return p + 1;
        }
        // Bounded, a "/" is not ">", so the byte after it is in the text.
        if ((kBounded || end_ - p >= 2) && p[0] == '/' && p[1] == '>') {
            storeRecord(nodes_ + index, name, nameLength, kNoNode, kNoNode, 0, 0, NodeKind::Element, 0);
            return p + 2;
        }

        // Attributes mostly begin one space after the name. Bounded, that
        // space is not ">", so the byte after it is in the text.
        if ((kBounded || end_ - p >= 2) && p[0] == ' ' && hasClass(p[1], char_class::NameStart)) {
            ++p;
        } else {
            p = skipSpaceIn<kBounded>(p);
            if (!(inText<kBounded>(p) && hasClass(*p, char_class::NameStart))) {
                storeRecord(nodes_ + index, name, nameLength, kNoNode, kNoNode, 0, 0, NodeKind::Element, 0);
                return finishStartTag<kBounded>(p, index);
            }
        }
        storeRecord(nodes_ + index, name, nameLength, kNoNode, index + 1, 0, 0, NodeKind::Element, 0);
        const AttributesRead read = readAttributes<kBounded>(p, index);
        // A ">" right after the last value needs no test for "/": the tag ends there.
        if (read.stop == AttributesStop::TagEnd) {
            open(index);
            return read.p + 1;
        }
        if constexpr (kBounded) {
            if (__builtin_expect(read.stop == AttributesStop::OutOfBounds, 0)) {
                p = skipClass<char_class::Space>(read.p);
                if (p < end_ && hasClass(*p, char_class::NameStart)) p = readAttributes<false>(p, index).p;
                return finishStartTag<false>(p, index);
            }
        }
        return finishStartTag<kBounded>(read.p, index);
    }

    // Brackets of an internal subset are counted so that its ">" bytes do
    // not end the declaration; quotes get no special treatment.
    static const char* skipDoctype(const char* lt, const char* end) {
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
    }

    // Markup that makes no element: comments, CDATA sections, declarations,
    // processing instructions, and a stray "<" that begins none of them.
    [[gnu::always_inline]] const char* parseOtherMarkup(const char* lt, char c) {
        interrupts_.tick();  // makes no record, but for a CDATA section
        switch (c) {
            case '!':
                if (startsWith(lt, markup::kCommentOpen))
                    return skipPast(lt + markup::kCommentOpen.size(), markup::kCommentClose);
                if (startsWith(lt, markup::kCDataOpen)) {
                    const char* start = lt + markup::kCDataOpen.size();
                    const char* close = findClosing(start, markup::kCDataClose);
                    appendCharacterData(NodeKind::CData, start, close);
                    return close == end_ ? end_ : close + markup::kCDataClose.size();
                }
                if (startsWith(lt, markup::kDoctypeOpen) || startsWith(lt, markup::kDoctypeOpenLower))
                    return skipDoctype(lt, end_);
                return skipPast(lt + markup::kLeadLength, ">");
            case '?': return skipPast(lt + markup::kLeadLength, markup::kProcessingInstructionClose);
            case '>': return lt + markup::kLeadLength;  // an empty "<>" is dropped
            default: return skipPast(lt + markup::kLeadLength, ">");
        }
    }

    // The markup at lt, which has a byte after it.
    template <bool kBounded>
    [[gnu::always_inline]] const char* parseMarkup(const char* lt) {
        const char c = lt[1];
        if (hasClass(c, char_class::NameStart)) return parseStartTag<kBounded>(lt);
        if (c == '/') {
            // An end tag always closes the innermost open element, whatever it
            // says, so its name is not read: the tag ends at the first ">".
            // Names are short: a byte loop finds it sooner than a search.
            const char* const name = lt + markup::kLeadLength;
            close();
            const bool ends = kBounded || name < closedBefore_;
            return ends ? firstEnding(name, [](char c) { return c == '>'; }) + 1 : end_;
        }
        return parseOtherMarkup(lt, c);
    }

    const char* const begin_;
    const char* const end_;
    // Just past the text's last ">": found once, from the back.
    const char* const closedBefore_;
    NodeTable& table_;
    FaultsAhead& faults_;
    InterruptPoller& interrupts_;
    NodeRecord* nodes_;
    NodeIndex* parents_;
    NodeIndex capacity_;
    NodeIndex next_ = kDocumentNode + 1;
    NodeIndex checkpoint_ = 0;
    // The innermost open element, and how many are open. The others need no
    // stack: an element's parent is in the parents array, and once it
    // closes, its parent's next child is linked after it.
    NodeIndex topElement_ = kDocumentNode;
    int depth_ = 0;
    // Where the next child of the innermost open element is linked.
    NodeIndex* topLink_ = nullptr;
};

template <class V>
void runParsePass(const char* const begin, const std::size_t length, NodeTable& table, FaultsAhead& faults) {
    // Apart from the pass, so that a check that is not inlined takes the
    // address of the poller alone.
    InterruptPoller interrupts;
    ParsePass<V> pass(begin, length, table, faults, interrupts);
    pass.run();
}

}  // namespace tarnwick
