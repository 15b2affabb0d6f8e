#include "document/parser.hpp"

#include "memory/allocation.hpp"
#include "memory/huge_pages.hpp"
#include "runtime/interruption.hpp"
#include "text/byte_search.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

namespace tarnwick {
namespace {

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

struct OpenElement {
    NodeIndex element;
    NodeIndex lastChild;
};

class TableBuilder {
public:
    TableBuilder(const char* s, std::size_t n) : s_(s), n_(n) {
        table_.source = s;
        // Every record but the two reserved ones owns at least one byte of the
        // text, so n + 2 records always suffice. Reserving them up front costs
        // address space only (untouched pages are never backed), keeps the
        // array from moving while huge pages back it, and the unused end is
        // given back when the pass is done. A text too large for such a
        // reservation starts smaller and grows by doubling.
        if (tryReserveRecords(n + 2)) {
            adviseHugePages(table_.nodes, table_.capacity * sizeof(NodeRecord));
            adviseHugePages(table_.parents, table_.capacity * sizeof(NodeIndex));
        } else {
            reserveRecords(n / 35 + 64);
        }
        table_.count = 2;
        table_.nodes[0] = NodeRecord{};
        table_.nodes[1] = NodeRecord{};
        table_.parents[0] = table_.parents[1] = kNoNode;
        stack_[0] = OpenElement{kDocumentNode, kNoNode};
    }

    NodeTable run() {
        if (n_ > 0) parseContent();
        shrinkToFit();
        return std::move(table_);
    }

private:
    void parseContent();
    void parseStartTag(std::size_t lt);
    std::size_t skipDoctype(std::size_t lt) const;

    bool tryReserveRecords(std::size_t wanted) {
        auto* nodes = static_cast<NodeRecord*>(reallocateBytes(table_.nodes, wanted * sizeof(NodeRecord)));
        if (!nodes) return false;
        table_.nodes = nodes;
        auto* parents = static_cast<NodeIndex*>(reallocateBytes(table_.parents, wanted * sizeof(NodeIndex)));
        if (!parents) return false;
        table_.parents = parents;
        table_.capacity = wanted;
        return true;
    }

    void reserveRecords(std::size_t wanted) {
        if (!tryReserveRecords(wanted)) throw std::bad_alloc();
    }

    // Large documents overshoot by up to half the array after doubling.
    void shrinkToFit() {
        if (table_.capacity - table_.count < 1024) return;
        if (auto* nodes = static_cast<NodeRecord*>(reallocateBytes(table_.nodes, table_.count * sizeof(NodeRecord))))
            table_.nodes = nodes;
        else
            return;
        if (auto* parents = static_cast<NodeIndex*>(reallocateBytes(table_.parents, table_.count * sizeof(NodeIndex))))
            table_.parents = parents;
        else
            return;
        table_.capacity = table_.count;
    }

    NodeIndex appendRecord(const NodeRecord& record, NodeIndex parent) {
        if (table_.count == table_.capacity) reserveRecords(table_.capacity * 2);
        const auto index = static_cast<NodeIndex>(table_.count++);
        table_.nodes[index] = record;
        table_.parents[index] = parent;
        return index;
    }

    NodeIndex appendChild(const NodeRecord& record) {
        OpenElement& top = stack_[depth_];
        const NodeIndex index = appendRecord(record, top.element);
        if (top.lastChild != kNoNode)
            table_.nodes[top.lastChild].nextSibling = index;
        else
            table_.nodes[top.element].firstChild = index;
        top.lastChild = index;
        return index;
    }

    // Sets the value fields; lengths beyond 16 bits go to the side table.
    void setValue(NodeRecord& record, std::size_t offset, std::size_t length) {
        if (length <= std::numeric_limits<std::uint16_t>::max()) {
            record.valueOffset = static_cast<std::uint32_t>(offset);
            record.valueLength = static_cast<std::uint16_t>(length);
            return;
        }
        record.valueOffset = static_cast<std::uint32_t>(table_.longValues.size());
        record.flags |= record_flags::valueIsLong;
        table_.longValues.push_back(LongValue{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
    }

    // Character data is read in place: the document keeps its source alive
    // for as long as the table, so a copy of each run would buy nothing.
    // Its records have no name.
    void appendCharacterData(NodeKind kind, std::size_t from, std::size_t to) {
        NodeRecord record{};
        record.kind = kind;
        setValue(record, from, to - from);
        appendChild(record);
    }

    std::size_t skipSpace(std::size_t pos) const {
        while (pos < n_ && hasClass(s_[pos], char_class::Space)) ++pos;
        return pos;
    }

    std::size_t skipName(std::size_t pos) const {
        while (pos < n_ && hasClass(s_[pos], char_class::NameChar)) ++pos;
        return pos;
    }

    bool matchAt(std::size_t pos, std::string_view word) const { return matchesAt(s_, n_, pos, word); }

    const char* s_;
    std::size_t n_;
    std::size_t pos_ = 0;
    NodeTable table_;
    OpenElement stack_[kMaxDepth + 1];
    int depth_ = 0;
    InterruptPoller interrupts_;
};

void TableBuilder::parseContent() {
    const char* s = s_;
    const std::size_t n = n_;
    while (true) {
        interrupts_.tick();
        const std::size_t lt = findByte(s, n, pos_, '<');
        if (lt > pos_) appendCharacterData(NodeKind::Text, pos_, lt);
        if (lt + 1 >= n) return;  // no "<" left, or "<" is the last byte
        const char c = s[lt + 1];
        if (hasClass(c, char_class::NameStart)) {
            parseStartTag(lt);
            continue;
        }
        switch (c) {
            case '!':
                if (matchAt(lt, kCommentOpen)) {
                    pos_ = skipPast(s, n, lt + kCommentOpen.size(), kCommentClose);
                } else if (matchAt(lt, kCDataOpen)) {
                    const std::size_t start = lt + kCDataOpen.size();
                    const std::size_t end = findText(s, n, start, kCDataClose);
                    appendCharacterData(NodeKind::CData, start, end);
                    pos_ = end == n ? n : end + kCDataClose.size();
                } else if (matchAt(lt, "<!DOCTYPE") || matchAt(lt, "<!doctype")) {
                    pos_ = skipDoctype(lt);
                    if (pos_ >= n) return;
                } else {
                    pos_ = skipPast(s, n, lt + 2, ">");
                }
                break;
            case '?': pos_ = skipPast(s, n, lt + 2, "?>"); break;
            case '/':
                // An end tag always closes the innermost open element, whatever it says.
                pos_ = skipPast(s, n, lt + 2, ">");
                if (depth_ > 0) --depth_;
                break;
            case '>': pos_ = lt + 2; break;
            default: pos_ = skipPast(s, n, lt + 2, ">"); break;
        }
    }
}

// Brackets of an internal subset are counted so that its ">" bytes do not
// end the declaration; quotes get no special treatment.
std::size_t TableBuilder::skipDoctype(std::size_t lt) const {
    int brackets = 0;
    for (std::size_t p = lt + 1; p < n_; ++p) {
        const char c = s_[p];
        if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            if (brackets > 0) --brackets;
        } else if (c == '>' && brackets == 0) {
            return p + 1;
        }
    }
    return n_;
}

void TableBuilder::parseStartTag(std::size_t lt) {
    const char* s = s_;
    const std::size_t n = n_;
    std::size_t pos = skipName(lt + 2);

    NodeRecord element{};
    element.name = s + lt + 1;
    element.nameLength = static_cast<std::uint32_t>(pos - lt - 1);
    element.kind = NodeKind::Element;
    const NodeIndex index = appendChild(element);
    if (depth_ == 0 && table_.root == kNoNode) table_.root = index;

    NodeIndex lastAttribute = kNoNode;
    pos = skipSpace(pos);
    while (pos < n && hasClass(s[pos], char_class::NameStart)) {
        const std::size_t nameStart = pos;
        pos = skipName(pos + 1);
        NodeRecord attribute{};
        attribute.name = s + nameStart;
        attribute.nameLength = static_cast<std::uint32_t>(pos - nameStart);
        attribute.kind = NodeKind::Attribute;
        pos = skipSpace(pos);
        if (pos < n && s[pos] == '=') {
            pos = skipSpace(pos + 1);
            if (pos < n && (s[pos] == '"' || s[pos] == '\'')) {
                const std::size_t valueStart = pos + 1;
                const std::size_t valueEnd = findByte(s, n, valueStart, s[pos]);
                setValue(attribute, valueStart, valueEnd - valueStart);
                pos = valueEnd == n ? n : valueEnd + 1;
            }
        }
        // Attribute records follow their element directly and are linked only
        // through the element's attribute list.
        const NodeIndex attributeIndex = appendRecord(attribute, kNoNode);
        if (lastAttribute == kNoNode)
            table_.nodes[index].firstAttribute = attributeIndex;
        else
            table_.nodes[lastAttribute].nextSibling = attributeIndex;
        lastAttribute = attributeIndex;
        pos = skipSpace(pos);
    }

    bool selfClosing = false;
    if (pos < n && s[pos] == '/') {
        selfClosing = true;
        ++pos;
    }
    if (pos < n && s[pos] == '>') ++pos;
    pos_ = pos;

    if (!selfClosing && depth_ < kMaxDepth) stack_[++depth_] = OpenElement{index, kNoNode};
}

}  // namespace

NodeTable buildNodeTable(const char* text, std::size_t length) { return TableBuilder(text, length).run(); }

}  // namespace tarnwick
