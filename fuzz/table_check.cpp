/*
 * Checks a parsed node table against its own structure and the text it was built from, aborting at
 * the first broken rule. checkTable hands both to a TableChecker, which first walks the child and
 * attribute lists and notes each record's owner; the checks of records, subtree ranges and nesting
 * then rely on those owners. checkSameTable compares two tables built from one buffer. valueRange
 * hides the two ways a value's place is stored, for the checks here and for callers elsewhere.
 */
#include "table_check.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/child_walk.hpp"
#include "document/parser.hpp"
#include "document/text_content.hpp"
#include "text/byte_classes.hpp"

namespace tarnwick::fuzz {
namespace {

// Upper bound on the calls to subtreeEnd made for one table.
constexpr std::size_t kSubtreeEndChecks = 128;
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

// Serves one table and one run. It keeps a reference to the table and a view of the text, so both
// must outlive it.
class TableChecker {
public:
    TableChecker(const NodeTable& table, std::string_view text)
        : t_(table), s_(text), parentOnList_(table.count, kNoNode), end_(table.count, 0) {}

    // The order matters. The reserved records are checked before anything follows links from them,
    // and walkLists must have covered every list before checkRecord asks for owners.
    // checkChildWalk and checkRoot follow sibling links without bounds tests, which is sound only
    // because walkLists has shown that links move forward and stay below count.
    void run() {
        checkReservedRecords();
        for (NodeIndex i = kDocumentNode; i < t_.count; ++i) walkLists(i);
        for (NodeIndex i = 2; i < t_.count; ++i) checkRecord(i);
        checkRoot();
        checkSubtreeRanges();
        checkNesting();
        for (NodeIndex i = kDocumentNode; i < t_.count; ++i) checkChildWalk(i);
    }

private:
    // The walk that reads long child lists from the parent indices gives
    // the list the sibling links give, and stops where its visit asks it to.
    void checkChildWalk(NodeIndex node) {
        std::vector<NodeIndex> linked;
        for (NodeIndex c = t_.nodes[node].firstChild; c != kNoNode; c = t_.nodes[c].nextSibling)
            linked.push_back(c);
        std::vector<NodeIndex> walked;
        // A visit that returns false asks for the next child; true ends the walk.
        forEachChild(t_, node, [&](NodeIndex c) {
            walked.push_back(c);
            return false;
        });
        require(walked == linked, "the child walk gives the linked children", node);
        if (linked.empty()) return;
        // Stops in the middle of the list: with five children stopAt is 2 and the walk must end
        // after the third; with one child it ends after the first.
        const std::size_t stopAt = linked.size() / 2;
        walked.clear();
        forEachChild(t_, node, [&](NodeIndex c) {
            walked.push_back(c);
            return walked.size() == stopAt + 1;
        });
        require(walked.size() == stopAt + 1 && walked.back() == linked[stopAt], "the child walk stops when asked", node);
    }

    void checkReservedRecords() {
        require(t_.count >= 2, "records 0 and 1 exist");
        require(t_.count <= t_.capacity, "count within capacity");
        // Elements and attributes own at least a name byte, text is never empty and CDATA has its
        // opening, so the text's size bounds the count.
        require(t_.count <= s_.size() + 2, "every record but two owns a byte of the text");
        // For an empty text the pointer is not compared.
        require(t_.source == s_.data() || s_.empty(), "the table reads the text it was built from");
        static const NodeRecord kEmpty{};
        // Comparing all the bytes also covers any field added to NodeRecord later.
        require(std::memcmp(&t_.nodes[0], &kEmpty, sizeof(NodeRecord)) == 0, "record 0 is empty", 0);
        const NodeRecord& document = t_.nodes[kDocumentNode];
        // firstChild is left out, since the document may have children.
        require(document.kind == NodeKind::Document && document.name == nullptr && document.nameLength == 0 &&
                    document.nextSibling == kNoNode && document.firstAttribute == kNoNode &&
                    document.valueOffset == 0 && document.valueLength == 0 && document.flags == 0,
                "record 1 is the bare document record", 1);
        require(t_.parents[0] == kNoNode && t_.parents[1] == kNoNode, "records 0 and 1 have no parent", 1);
    }

    // Every record is reached exactly once, from the child list of its parent
    // or the attribute list of its element; links only point forward.
    void walkLists(NodeIndex i) {
        const NodeRecord& record = t_.nodes[i];
        // Starting from the owner's own index forces the first child to lie after its parent.
        NodeIndex previous = i;
        for (NodeIndex c = record.firstChild; c != kNoNode; c = t_.nodes[c].nextSibling) {
            // Tested before the record is read. As indices must rise strictly, a cycle of links
            // fails here instead of looping forever.
            require(c > previous && c < t_.count, "child links point forward and below count", i);
            require(t_.nodes[c].kind != NodeKind::Attribute, "no attribute on a child list", c);
            require(!reached(c), "a record is on one list only", c);
            parentOnList_[c] = i;
            previous = c;
        }
        previous = i;
        for (NodeIndex a = record.firstAttribute; a != kNoNode; a = t_.nodes[a].nextSibling) {
            // Stricter than for children: an element at 5 with three attributes must have them at
            // 6, 7 and 8.
            require(a == previous + 1 && a < t_.count, "attributes follow their element directly", i);
            require(t_.nodes[a].kind == NodeKind::Attribute, "only attributes on an attribute list", a);
            require(!reached(a), "a record is on one list only", a);
            parentOnList_[a] = i;
            previous = a;
        }
    }

    // kNoNode can serve as "not reached" because the walks start at kDocumentNode, so it is never
    // written as an owner.
    bool reached(NodeIndex i) const { return parentOnList_[i] != kNoNode; }

    void checkRecord(NodeIndex i) {
        const NodeRecord& record = t_.nodes[i];
        // Together with the one-list rule in walkLists, this means each record is reached exactly
        // once.
        require(reached(i), "every record is on a list", i);
        require(record.kind != NodeKind::Attribute || t_.parents[i] == kNoNode, "attributes have no parent", i);
        // Compares two separate sources, the stored parent index and the owner found by following
        // links. Attributes store no parent, so only the list tells their owner.
        require(record.kind == NodeKind::Attribute || t_.parents[i] == parentOnList_[i],
                "the parent index names the owner of the child list", i);
        require((record.flags & ~record_flags::valueIsLong) == 0, "no unknown flag", i);
        // Record 2 is exempt because the document counts as position 0, where a leading text run
        // also starts.
        require(position(i) > position(i - 1) || i == 2, "records in document order", i);
        switch (record.kind) {
            case NodeKind::Element: checkElement(i); break;
            case NodeKind::Attribute: checkAttribute(i); break;
            case NodeKind::Text: checkText(i); break;
            case NodeKind::CData: checkCData(i); break;
            default: require(false, "only elements, attributes, text and CDATA are parsed", i);
        }
        if (record.kind != NodeKind::Element) {
            require(record.firstChild == kNoNode && record.firstAttribute == kNoNode,
                    "only elements have children and attributes", i);
        }
        const NodeIndex owner = parentOnList_[i];
        require(owner == kDocumentNode || t_.nodes[owner].kind == NodeKind::Element, "owners are elements", i);
    }

    // Where in the text the record's markup begins.
    std::size_t position(NodeIndex i) const {
        const NodeRecord& record = t_.nodes[i];
        // The name lies one byte after an element's '<', which serves as well, since positions are
        // only compared for order.
        if (record.kind == NodeKind::Element || record.kind == NodeKind::Attribute) {
            return static_cast<std::size_t>(record.name - s_.data());
        }
        if (i < 2) return 0;
        return valueRange(i).offset;
    }

    // The qualifier is needed: an unqualified call would find this member, not the free function.
    ValueRange valueRange(NodeIndex i) const { return fuzz::valueRange(t_, i); }

    std::string_view checkedValue(NodeIndex i) const {
        const ValueRange range = valueRange(i);
        // The offset is tested first and the length against what remains, so a huge offset or
        // length cannot wrap the sum and pass.
        require(range.offset <= s_.size() && range.length <= s_.size() - range.offset, "values inside the text", i);
        const std::string_view value = nodeValue(t_, i);
        require(value.size() == range.length, "nodeValue reads the whole value", i);
        // An empty value may point anywhere.
        require(value.empty() || value.data() == s_.data() + range.offset, "nodeValue reads the value in place", i);
        // Returns the slice of the text, not what nodeValue gave, so later checks rest on the
        // input.
        return s_.substr(range.offset, range.length);
    }

    std::string_view checkedName(NodeIndex i) const {
        const NodeRecord& record = t_.nodes[i];
        require(record.name != nullptr && record.nameLength > 0, "elements and attributes have names", i);
        // Strictly greater, since a '<' must come before any name; this also lets checkElement
        // read name[-1].
        require(record.name > s_.data() && record.name < s_.data() + s_.size(), "names inside the text", i);
        const std::size_t start = static_cast<std::size_t>(record.name - s_.data());
        require(record.nameLength <= s_.size() - start, "names inside the text", i);
        const std::string_view name = s_.substr(start, record.nameLength);
        require(hasClass(name[0], char_class::NameStart), "a name starts with a name-start byte", i);
        for (const char c : name) require(hasClass(c, char_class::NameChar), "a name is made of name bytes", i);
        const std::size_t after = start + name.size();
        // Catches a name cut short: for "<ab>" a recorded name of "a" fails because 'b' follows
        // it.
        require(after == s_.size() || !hasClass(s_[after], char_class::NameChar), "a name is read whole", i);
        require(nodeName(t_, i) == name, "nodeName reads the name", i);
        return name;
    }

    void checkElement(NodeIndex i) {
        const NodeRecord& record = t_.nodes[i];
        checkedName(i);
        require(record.name[-1] == '<', "an element name follows its '<'", i);
        require(record.valueOffset == 0 && record.valueLength == 0 && record.flags == 0, "elements have no value", i);
    }

    void checkAttribute(NodeIndex i) {
        checkedName(i);
        const ValueRange range = valueRange(i);
        const std::string_view value = checkedValue(i);
        // A quoted value cannot be at offset 0, as a tag and a quote come before it. An empty
        // quoted one, as in <a b="">, has offset 6 and goes on to the checks below.
        if (range.offset == 0 && range.length == 0) return;  // written without a quoted value
        // Also makes sure there is a byte before the value to read as its quote.
        require(range.offset > position(i), "a value follows its name", i);
        const char quote = s_[range.offset - 1];
        require(quote == '"' || quote == '\'', "a value follows its quote", i);
        require(value.find(quote) == std::string_view::npos, "a value runs to its closing quote", i);
        const std::size_t after = range.offset + range.length;
        require(after == s_.size() || s_[after] == quote, "a value ends at its quote or the end of the text", i);
    }

    void checkText(NodeIndex i) {
        const NodeRecord& record = t_.nodes[i];
        require(record.name == nullptr && record.nameLength == 0, "text has no name", i);
        const ValueRange range = valueRange(i);
        const std::string_view value = checkedValue(i);
        require(!value.empty(), "text runs are not empty", i);
        require(value.find('<') == std::string_view::npos, "text runs stop at markup", i);
        const std::size_t after = range.offset + range.length;
        // With the rule above, this fixes the end of the run exactly: neither past a '<' nor short
        // of one.
        require(after == s_.size() || s_[after] == '<', "text runs reach the next '<'", i);
        // The comparison is with the raw bytes, so references such as &amp; must come back as
        // written.
        require(textContent(t_, i) == value, "a text record's text is its value", i);
    }

    void checkCData(NodeIndex i) {
        const NodeRecord& record = t_.nodes[i];
        require(record.name == nullptr && record.nameLength == 0, "CDATA has no name", i);
        const ValueRange range = valueRange(i);
        const std::string_view value = checkedValue(i);
        // The size test comes first, because the subtraction would wrap for an offset below nine.
        require(range.offset >= kCDataOpen.size() &&
                    s_.substr(range.offset - kCDataOpen.size(), kCDataOpen.size()) == kCDataOpen,
                "CDATA content follows its opening", i);
        require(value.find(kCDataClose) == std::string_view::npos, "CDATA content stops at its close", i);
        const std::size_t after = range.offset + range.length;
        // substr shortens its result near the end, so a partial close such as "]]" does not match;
        // there the content has to run to the end of the text.
        require(after == s_.size() || s_.substr(after, kCDataClose.size()) == kCDataClose,
                "CDATA content reaches its close or the end of the text", i);
    }

    // Text and CDATA before the root are passed over. Without a top-level element the table's root
    // must be kNoNode.
    void checkRoot() {
        NodeIndex firstElement = kNoNode;
        for (NodeIndex c = t_.nodes[kDocumentNode].firstChild; c != kNoNode; c = t_.nodes[c].nextSibling) {
            if (t_.nodes[c].kind == NodeKind::Element) {
                firstElement = c;
                break;
            }
        }
        require(t_.root == firstElement, "the root is the first top-level element", t_.root);
    }

    // A subtree is the index range right after its node, its attributes
    // first, then each child's subtree in turn. Children have higher indices
    // than their parents, so going backwards meets every child first.
    void checkSubtreeRanges() {
        // The test compares before it decrements, so the body runs from count - 1 down to
        // kDocumentNode: 3, 2, 1 for a count of 4.
        for (NodeIndex i = static_cast<NodeIndex>(t_.count); i-- > kDocumentNode;) {
            const NodeRecord& record = t_.nodes[i];
            // The document goes on to the list walk below although its kind is not Element.
            if (i > kDocumentNode && record.kind != NodeKind::Element) {
                end_[i] = i + 1;
                continue;
            }
            // For an element at 2 with an attribute at 3 and a text child at 4, next moves to 4
            // past the attribute, matches the child, then becomes its end, 5.
            NodeIndex next = i + 1;
            while (next < t_.count && t_.nodes[next].kind == NodeKind::Attribute && parentOnList_[next] == i) ++next;
            for (NodeIndex c = record.firstChild; c != kNoNode; c = t_.nodes[c].nextSibling) {
                require(c == next, "a child starts where its previous sibling's subtree ends", c);
                next = end_[c];
            }
            end_[i] = next;
        }
        require(end_[kDocumentNode] == t_.count, "the document's subtree is the whole table", 1);
        // subtreeEnd climbs the ancestors, so in a deep table a spread of
        // records is asked rather than every one.
        const std::size_t stride = t_.count / kSubtreeEndChecks + 1;
        // For 1000 records the stride is 8, so records 1, 9, 17 and so on are asked, 125 in all.
        for (std::size_t i = kDocumentNode; i < t_.count; i += stride) {
            const auto record = static_cast<NodeIndex>(i);
            require(subtreeEnd(t_, record) == end_[record], "subtreeEnd is where the subtree ends", record);
        }
    }

    // Elements nest up to the parser's limit; deeper ones are recorded but
    // never opened, so they have no children.
    void checkNesting() {
        // One forward pass is enough, since a parent has a lower index and its depth is already
        // set.
        std::vector<int> depth(t_.count, 0);
        for (NodeIndex i = 2; i < t_.count; ++i) {
            if (t_.nodes[i].kind != NodeKind::Element) continue;
            const NodeIndex parent = parentOnList_[i];
            depth[i] = parent == kDocumentNode ? 1 : depth[parent] + 1;
            require(depth[i] <= kMaxDepth + 1, "elements nest at most one beyond the limit", i);
            // An element one level past the limit may still have attributes, but no children.
            require(depth[i] <= kMaxDepth || t_.nodes[i].firstChild == kNoNode, "elements beyond the limit are empty",
                    i);
        }
    }

    const NodeTable& t_;
    std::string_view s_;
    // Owner of each record as found by walking the lists; unlike the table's parents, it is filled
    // for attributes too.
    std::vector<NodeIndex> parentOnList_;
    // Index just past each record's subtree, filled from the back by checkSubtreeRanges.
    std::vector<NodeIndex> end_;
};

}  // namespace

// Works in every build, unlike assert, which NDEBUG removes. The abort is what makes the fuzzer
// report the input, so the message must be printed first.
void require(bool holds, const char* rule, std::size_t record) {
    if (holds) return;
    std::fprintf(stderr, "broken rule: %s (record %zu)\n", rule, record);
    std::abort();
}

// Normally the record holds offset and length itself. With valueIsLong set, valueOffset is instead
// an index into longValues, so reading the fields directly would give a wrong place.
ValueRange valueRange(const NodeTable& table, NodeIndex index) {
    const NodeRecord& record = table.nodes[index];
    if (record.flags & record_flags::valueIsLong) {
        require(record.valueOffset < table.longValues.size(), "a long value has its entry", index);
        const LongValue& value = table.longValues[record.valueOffset];
        // A value of 65535 bytes must still be stored in its record; from 65536 on it may have an
        // entry here.
        require(value.length > 0xFFFF, "only values beyond 16 bits are long", index);
        return {value.offset, value.length};
    }
    return {record.valueOffset, record.valueLength};
}

void checkTable(const NodeTable& table, std::string_view text) { TableChecker(table, text).run(); }

// Records hold name pointers and are compared byte by byte, so both tables must come from the same
// buffer. Capacity is not compared, so a table that grew can equal one that was reserved up front.
void checkSameTable(const NodeTable& expected, const NodeTable& actual) {
    // Comes first so that the loop below stays inside both tables.
    require(expected.count == actual.count, "same count");
    require(expected.root == actual.root, "same root");
    require(expected.source == actual.source, "same text");
    for (NodeIndex i = 0; i < expected.count; ++i) {
        require(std::memcmp(&expected.nodes[i], &actual.nodes[i], sizeof(NodeRecord)) == 0, "same record", i);
        require(expected.parents[i] == actual.parents[i], "same parent", i);
    }
    require(expected.longValues.size() == actual.longValues.size(), "same number of long values");
    for (std::size_t i = 0; i < expected.longValues.size(); ++i) {
        require(expected.longValues[i].offset == actual.longValues[i].offset &&
                    expected.longValues[i].length == actual.longValues[i].length,
                "same long value", i);
    }
}

// An attribute gives its value as stored in the text; any other kind goes through textContent.
std::string stringOfNode(const NodeTable& table, NodeIndex index) {
    if (table[index].kind == NodeKind::Attribute) return std::string(nodeValue(table, index));
    return textContent(table, index);
}

}  // namespace tarnwick::fuzz
