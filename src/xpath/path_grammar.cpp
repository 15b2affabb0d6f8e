// The path half of the grammar: unions, location paths, steps and the text
// of their predicates.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "xpath/grammar.hpp"
#include "xpath/nesting.hpp"
#include "xpath/parser.hpp"

namespace tarnwick::xpath {
namespace {

Step descendantOrSelfStep() {
    Step step;
    step.axis = Axis::DescendantOrSelf;
    step.nodeTest = NodeTestKind::AnyNode;
    return step;
}

Axis axisNamed(std::string_view name) {
    struct Entry {
        std::string_view name;
        Axis axis;
    };
    static constexpr Entry kAxes[] = {
        {"child", Axis::Child},
        {"descendant", Axis::Descendant},
        {"descendant-or-self", Axis::DescendantOrSelf},
        {"parent", Axis::Parent},
        {"self", Axis::Self},
        {"attribute", Axis::Attribute},
        {"ancestor", Axis::Ancestor},
        {"ancestor-or-self", Axis::AncestorOrSelf},
        {"following-sibling", Axis::FollowingSibling},
        {"preceding-sibling", Axis::PrecedingSibling},
    };
    for (const Entry& entry : kAxes) {
        if (entry.name == name) return entry.axis;
    }
    return Axis::Child;  // a name that is no axis reads as the default axis
}

// A step name also takes ".", and stops before "::" so that «child::x» names
// the axis; a single ":" stays inside the name («ns:item»).
std::string readStepName(Cursor& cursor) {
    const Cursor start = cursor;
    while (!cursor.atEnd() && hasXPathClass(cursor.peek(), xpath_class::StepName)) {
        if (cursor.peek() == ':' && cursor.peekAt(1) == ':') break;
        cursor.advance();
    }
    return cursor.textSince(start);
}

enum class CommentTest : std::uint8_t { Known, Unknown };

// "text()", "node()" and, where it is known, "comment()"; their first bytes
// differ, so the order of the tries does not matter.
bool consumeKindTest(Cursor& cursor, Step& step, CommentTest comment) {
    if (cursor.consume("text()")) {
        step.nodeTest = NodeTestKind::Text;
    } else if (cursor.consume("node()")) {
        step.nodeTest = NodeTestKind::AnyNode;
    } else if (comment == CommentTest::Known && cursor.consume("comment()")) {
        step.nodeTest = NodeTestKind::Comment;
    } else {
        return false;
    }
    return true;
}

// ---- raw scans: quotes, brackets and "|" only, which no gap holds

// From the first byte of a predicate's text to the "]" that balances the "["
// before it, quoted strings passed over whole; the text's size when unclosed.
std::size_t predicateLength(std::string_view text) {
    std::size_t depth = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth == 0) return i;
        } else if (c == '"' || c == '\'') {
            i = text.find(c, i + 1);
            if (i == std::string_view::npos) return text.size();
        }
    }
    return text.size();
}

// Where the pieces of a union end: at every "|" outside quotes at bracket
// depth 0. Below depth 0 (a "]" too many) nothing splits any more.
std::vector<std::size_t> unionSplits(std::string_view text) {
    std::vector<std::size_t> splits;
    long depth = 0;
    char quote = '\0';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != '\0') {
            if (c == quote) quote = '\0';
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '|' && depth == 0) {
            splits.push_back(i);
        }
    }
    return splits;
}

}  // namespace

// ---- unions and location paths

PathSet Parser::parsePathSet(Cursor cursor) {
    PathSet paths;
    const std::string_view raw = cursor.raw();
    tickBytes(poller_, raw.size());
    const std::vector<std::size_t> splits =
        raw.find('|') == std::string_view::npos ? std::vector<std::size_t>() : unionSplits(raw);
    if (splits.empty()) {
        paths.branches.push_back(parseLocationPath(cursor));
    } else {
        // Each branch is stripped of white space at both ends; empty ones are left out.
        paths.isUnion = true;
        const std::size_t base = cursor.position();
        std::size_t start = 0;
        for (std::size_t i = 0; i <= splits.size(); ++i) {
            const std::size_t stop = i < splits.size() ? splits[i] : raw.size();
            const std::string_view piece = stripXPathSpace(raw.substr(start, stop - start));
            if (!piece.empty()) {
                const std::size_t from = base + static_cast<std::size_t>(piece.data() - raw.data());
                paths.branches.push_back(parseLocationPath(cursor.slice(from, from + piece.size())));
            }
            start = stop + 1;
        }
    }
    for (const LocationPath& branch : paths.branches) {
        paths.readsContext = paths.readsContext || !branch.absolute;
        for (const Step& step : branch.steps) paths.mayFail = paths.mayFail || step.predicatesMayFail;
    }
    return paths;
}

LocationPath Parser::parseLocationPath(Cursor cursor) {
    checkNesting(depth_);
    LocationPath path;
    skipBlanks(cursor);
    if (cursor.consume('/')) {
        path.absolute = true;
        if (cursor.consume('/')) path.steps.push_back(descendantOrSelfStep());
    }
    for (;;) {
        skipBlanks(cursor);
        if (cursor.atEnd() || cursor.peek() == '|') break;
        Step step;
        if (!parseNodeTest(cursor, step)) break;
        // Predicates follow the node test directly: a blank before "[" ends the step.
        while (!cursor.atEnd() && cursor.peek() == '[') parsePredicate(cursor, step);
        path.steps.push_back(std::move(step));
        skipBlanks(cursor);
        if (!cursor.consume('/')) break;
        if (cursor.consume('/')) path.steps.push_back(descendantOrSelfStep());
    }
    return path;
}

// False when no step starts here, which ends the path.
bool Parser::parseNodeTest(Cursor& cursor, Step& step) {
    const char c = cursor.peek();
    const bool hasNext = cursor.hasAhead(2);
    const char n = cursor.peekAt(1);
    if (cursor.consume('*')) {
        step.nodeTest = NodeTestKind::Wildcard;
    } else if (cursor.consume("@*")) {
        step.axis = Axis::Attribute;
        step.nodeTest = NodeTestKind::Wildcard;
    } else if (cursor.consume('@')) {
        step.axis = Axis::Attribute;
        step.nodeName = readStepName(cursor);
    } else if (cursor.consume("..")) {
        step.axis = Axis::Parent;
        step.nodeTest = NodeTestKind::AnyNode;
    } else if (c == '.' && (!hasNext || n == '/' || n == '[')) {
        // Any other byte after "." makes it part of a name («. », «.x»).
        cursor.advance();
        step.axis = Axis::Self;
        step.nodeTest = NodeTestKind::AnyNode;
    } else if (!consumeKindTest(cursor, step, CommentTest::Known)) {
        std::string name = readStepName(cursor);
        if (name.empty()) return false;
        if (cursor.consume("::")) {
            step.axis = axisNamed(name);
            parseAxisNodeTest(cursor, step);
        } else {
            step.nodeName = std::move(name);
        }
    }
    return true;
}

// The node test right after "axis::", where "comment()" is not known and an
// empty name still makes a step.
void Parser::parseAxisNodeTest(Cursor& cursor, Step& step) {
    if (consumeKindTest(cursor, step, CommentTest::Unknown)) return;
    if (cursor.consume('*')) {
        step.nodeTest = NodeTestKind::Wildcard;
        return;
    }
    step.nodeName = readStepName(cursor);
}

// The text after "[" up to the "]" that balances it is one expression;
// whatever of it the expression grammar leaves unread is ignored.
void Parser::parsePredicate(Cursor& cursor, Step& step) {
    cursor.advance();  // "["
    skipBlanks(cursor);
    const std::size_t length = predicateLength(cursor.raw());
    tickBytes(poller_, length);
    Cursor text = cursor.until(cursor.position() + length);
    cursor.jumpTo(cursor.position() + length);
    cursor.consume(']');
    ExprPtr predicate = parseOr(text);
    giveSlot(*predicate);
    step.predicatesMayFail = step.predicatesMayFail || predicate->mayFail;
    step.predicates.push_back(std::move(predicate));
}

void Parser::enterLevel() { checkNesting(++depth_); }

void Parser::checkPathLevel() const { checkNesting(depth_ + 1); }

// ---- entry points

CompiledQuery compileQuery(std::string_view text, InterruptPoller& poller) {
    Parser parser(poller);
    CompiledQuery query;
    query.paths = parser.parsePathSet(Cursor(text));
    query.slotCount = parser.slotCount();
    return query;
}

CompiledQuery compileLocationPath(std::string_view text, InterruptPoller& poller) {
    Parser parser(poller);
    CompiledQuery query;
    query.paths.branches.push_back(parser.parseLocationPath(Cursor(text)));
    query.slotCount = parser.slotCount();
    return query;
}

}  // namespace tarnwick::xpath
