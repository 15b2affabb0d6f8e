// Parses any bytes and checks the table against every rule its readers rely
// on, and against a second, deliberately plain reading of the parser's rules
// (record by record: kind, name, value and parent); a second parse of the
// same bytes must give the same table.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/parser.hpp"
#include "table_check.hpp"
#include "text/byte_classes.hpp"

using namespace tarnwick;

namespace {

// Offsets count from the start of the text. A nameLength of 0 marks text and CDATA, whose names
// are not compared.
struct ExpectedRecord {
    NodeKind kind;
    std::size_t nameOffset;  // elements and attributes
    std::size_t nameLength;
    std::size_t valueOffset;  // attributes, text and CDATA
    std::size_t valueLength;
    NodeIndex parent;  // 0 for attributes
};

// The entry at position k stands for table index k + 2. The root stays kNoNode when no element
// stands at the top level.
struct ExpectedTable {
    std::vector<ExpectedRecord> records;  // from index 2 on
    NodeIndex root = kNoNode;
};

// It favours clear steps over speed: one pass over the text, with a stack of open elements that
// supplies each parent. An instance serves one run, since run() moves its result out.
class ReferenceParser {
public:
    explicit ReferenceParser(std::string_view text) : s_(text), n_(text.size()) {}

    ExpectedTable run() {
        std::size_t pos = 0;
        // Each turn takes the text before the next '<', then one piece of markup. With no '<'
        // left, lt is n_, so trailing text is added before the loop ends; a lone '<' as the last
        // byte makes no record.
        while (true) {
            const std::size_t lt = find("<", pos);
            if (lt > pos) add({NodeKind::Text, 0, 0, pos, lt - pos, open_.back()});
            if (lt + 1 >= n_) break;
            const char c = s_[lt + 1];
            if (hasClass(c, char_class::NameStart)) {
                pos = startTag(lt);
            } else if (c == '!' && lt + 3 < n_ && s_.substr(lt + 2, 2) == "--") {
                // The search starts behind the opening dashes, so "<!-->" does not close itself.
                pos = past("-->", lt + 4);
            } else if (c == '!' && lt + 8 < n_ && s_.substr(lt + 2, 7) == "[CDATA[") {
                // The opening is nine bytes, all inside the text by the test above, so the length
                // cannot wrap. In "<![CDATA[x]]>" end is 10, the length 1 and pos 13. Empty CDATA
                // still makes a record, unlike empty text.
                const std::size_t end = find("]]>", lt + 9);
                add({NodeKind::CData, 0, 0, lt + 9, end - lt - 9, open_.back()});
                pos = end == n_ ? n_ : end + 3;
            } else if (c == '!' && lt + 8 < n_ &&
                       (s_.substr(lt + 2, 7) == "DOCTYPE" || s_.substr(lt + 2, 7) == "doctype")) {
                pos = doctypeEnd(lt);
                if (pos >= n_) break;
            } else if (c == '?') {
                pos = lt + 3 >= n_ ? n_ : past("?>", lt + 2);
            } else if (c == '/') {
                pos = past(">", lt + 2);
                // The name in the end tag is not compared: it closes the innermost open element.
                // The document entry is never popped, so open_.back() is valid everywhere.
                if (open_.size() > 1) open_.pop_back();
            } else if (c == '>') {
                pos = lt + 2;
            } else {
                pos = past(">", lt + 2);
            }
        }
        return std::move(expected_);
    }

private:
    // Returns n_ rather than npos when nothing is found, so callers can subtract offsets without a
    // special case.
    std::size_t find(std::string_view needle, std::size_t from) const {
        const std::size_t at = from < n_ ? s_.find(needle, from) : std::string_view::npos;
        return at == std::string_view::npos ? n_ : at;
    }

    std::size_t past(std::string_view needle, std::size_t from) const {
        const std::size_t at = find(needle, from);
        return at == n_ ? n_ : at + needle.size();
    }

    // Returns the table index of the new record: the first one makes the size 1 and gets index 2.
    NodeIndex add(const ExpectedRecord& record) {
        expected_.records.push_back(record);
        return static_cast<NodeIndex>(expected_.records.size() + 1);
    }

    std::size_t skip(std::size_t pos, std::uint8_t byteClass) const {
        while (pos < n_ && hasClass(s_[pos], byteClass)) ++pos;
        return pos;
    }

    // The caller has already tested the byte at lt + 1, so the name scan starts at lt + 2. For "<a
    // b='x'/>" at 0, the element name is at 1, the attribute name at 3 and its value at 6 with
    // length 1; the result is 10.
    std::size_t startTag(std::size_t lt) {
        std::size_t pos = skip(lt + 2, char_class::NameChar);
        const NodeIndex element = add({NodeKind::Element, lt + 1, pos - lt - 1, 0, 0, open_.back()});
        if (open_.size() == 1 && expected_.root == kNoNode) expected_.root = element;
        pos = skip(pos, char_class::Space);
        while (pos < n_ && hasClass(s_[pos], char_class::NameStart)) {
            const std::size_t nameStart = pos;
            pos = skip(pos + 1, char_class::NameChar);
            ExpectedRecord attribute{NodeKind::Attribute, nameStart, pos - nameStart, 0, 0, kNoNode};
            pos = skip(pos, char_class::Space);
            if (pos < n_ && s_[pos] == '=') {
                pos = skip(pos + 1, char_class::Space);
                // Without a quote the value stays at offset 0, length 0, and pos stays put, so "<x
                // a=b>" yields two attributes, a and b.
                if (pos < n_ && (s_[pos] == '"' || s_[pos] == '\'')) {
                    // The needle is the opening quote itself, so the other kind may occur inside.
                    // An unclosed value runs to the end of the text.
                    const std::size_t close = find(s_.substr(pos, 1), pos + 1);
                    attribute.valueOffset = pos + 1;
                    attribute.valueLength = close - pos - 1;
                    pos = close == n_ ? n_ : close + 1;
                }
            }
            add(attribute);
            pos = skip(pos, char_class::Space);
        }
        const bool selfClosing = pos < n_ && s_[pos] == '/';
        if (selfClosing) ++pos;
        // A tag may end without '>': at any other byte the scan stops there and the main loop
        // reads on from it as content.
        if (pos < n_ && s_[pos] == '>') ++pos;
        // The document is the first entry: kMaxDepth elements may be open.
        if (!selfClosing && open_.size() <= static_cast<std::size_t>(kMaxDepth)) open_.push_back(element);
        return pos;
    }

    // A '>' inside brackets belongs to the internal subset and does not end the doctype. A stray
    // ']' is ignored, and quotes get no special treatment.
    std::size_t doctypeEnd(std::size_t lt) const {
        int brackets = 0;
        for (std::size_t p = lt + 1; p < n_; ++p) {
            if (s_[p] == '[') ++brackets;
            if (s_[p] == ']' && brackets > 0) --brackets;
            if (s_[p] == '>' && brackets == 0) return p + 1;
        }
        return n_;
    }

    std::string_view s_;
    std::size_t n_;
    // The braces make one entry, the document, not a vector of that size.
    std::vector<NodeIndex> open_{kDocumentNode};
    ExpectedTable expected_;
};

void checkAgainstReference(const NodeTable& table, std::string_view text) {
    const ExpectedTable expected = ReferenceParser(text).run();
    // This must come first: it keeps records[i - 2] in range in the loop below.
    fuzz::require(table.count == expected.records.size() + 2, "as many records as the rules make");
    fuzz::require(table.root == expected.root, "the root the rules give");
    for (NodeIndex i = 2; i < table.count; ++i) {
        const ExpectedRecord& want = expected.records[i - 2];
        const NodeRecord& record = table[i];
        fuzz::require(record.kind == want.kind, "the kind the rules give", i);
        if (want.nameLength > 0) {
            // Pointers are compared, not characters, so a name must lie in the input buffer itself
            // and not in a copy.
            fuzz::require(record.name == text.data() + want.nameOffset && record.nameLength == want.nameLength,
                          "the name the rules give", i);
        }
        const fuzz::ValueRange value = fuzz::valueRange(table, i);
        fuzz::require(value.offset == want.valueOffset && value.length == want.valueLength, "the value the rules give",
                      i);
        fuzz::require(table.parents[i] == want.parent, "the parent the rules give", i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's own buffer, exactly size bytes long, so that reading one
    // byte too far is caught; a std::string would hide it behind its NUL.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NodeTable table = buildNodeTable(text.data(), text.size());
    fuzz::checkTable(table, text);
    checkAgainstReference(table, text);

    std::size_t elements = 0;
    for (NodeIndex i = 0; i < table.count; ++i) elements += table[i].kind == NodeKind::Element;
    fuzz::require(countElements(table) == elements, "countElements counts the element records");

    // The same buffer is parsed again because checkSameTable compares pointers into the text.
    const NodeTable again = buildNodeTable(text.data(), text.size());
    fuzz::checkSameTable(table, again);
    return 0;
}
