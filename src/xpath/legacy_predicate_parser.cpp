// Temporary: the previous XPath front end, kept only until the differential test has passed.
#include "xpath/legacy/predicate_parser.hpp"

#include <optional>
#include <stdexcept>
#include <utility>

#include "text/byte_classes.hpp"
#include "xpath/legacy/nesting.hpp"
#include "xpath/legacy/query.hpp"
#include "xpath/legacy/values.hpp"

namespace tarnwick::legacy_xpath {
namespace {

// Parses the text of a predicate into a tree of expression nodes by recursive descent. Each
// precedence level calls the next tighter one: or, and, comparison, additive, multiplicative,
// unary, primary. They share one ExprCursor, whose position moves forward as text is consumed and
// whose depth is raised inside parentheses and calls and lowered again afterwards. Paths are first
// copied out as text and then compiled through compileQuery, which leads back here for their own
// predicates. Missing operands and closing marks are tolerated, and text that no level accepts is
// left unread.
bool isDigit(char c) { return hasXPathClass(c, xpath_class::Digit); }

bool isLetter(char c) { return hasXPathClass(c, xpath_class::Letter); }

bool isLetterOrDigit(char c) { return hasXPathClass(c, xpath_class::Letter | xpath_class::Digit); }

void skipWhitespace(ExprCursor& cursor) {
    while (!cursor.atEnd() && isXPathSpace(cursor.peek())) ++cursor.pos;
}

// A keyword operator: lower case, not followed by a letter or digit.
bool atKeyword(const ExprCursor& cursor, std::string_view keyword) {
    // Needs pos to be at most length, since the subtraction is unsigned. A keyword at the very end
    // of the text counts, and so does the one in "a or(b)", while "order" does not match "or".
    if (cursor.length - cursor.pos < keyword.size()) return false;
    if (std::string_view(cursor.text + cursor.pos, keyword.size()) != keyword) return false;
    const std::size_t after = cursor.pos + keyword.size();
    return after >= cursor.length || !isLetterOrDigit(cursor.text[after]);
}

// Returns a pointer to a mutable node, so that the caller can fill in the fields its kind uses
// before handing it on as a PredExprPtr.
std::shared_ptr<XPathPredExpr> newNode(PredExprKind kind) {
    auto node = std::make_shared<XPathPredExpr>();
    node->kind = kind;
    return node;
}

// The left operand is stored at index 0 and the right one at index 1.
PredExprPtr makeBinary(BinaryOp op, PredExprPtr left, PredExprPtr right) {
    auto node = newNode(PredExprKind::Binary);
    node->op = op;
    node->operands.reserve(2);
    node->operands.push_back(std::move(left));
    node->operands.push_back(std::move(right));
    return node;
}

PredExprPtr makeString(std::string literal) {
    auto node = newNode(PredExprKind::String);
    node->literal = std::move(literal);
    return node;
}

// A path inside a predicate nests one level deeper than the predicate.
PredExprPtr makePath(std::string text, unsigned depth) {
    auto node = newNode(PredExprKind::Path);
    // Compiling has to come before the next line, which moves the text away.
    node->compiledPath = std::make_shared<const CompiledQuery>(compileQuery(text, depth + 1));
    node->pathText = std::move(text);
    return node;
}

// Copies one bracketed group, brackets included; quotes are not special here.
void copyBracketGroup(ExprCursor& cursor, std::string& out) {
    // The cursor must stand on "[", otherwise the depth does not start at 1. From "[a[1]]/b" the
    // copy is "[a[1]]" and the cursor ends on the slash; a group without its closing bracket runs
    // to the end of the text.
    const std::size_t start = cursor.pos;
    int depth = 0;
    while (!cursor.atEnd()) {
        const char c = cursor.text[cursor.pos++];
        if (c == '[') {
            ++depth;
        } else if (c == ']' && --depth == 0) {
            break;
        }
    }
    out.append(cursor.text + start, cursor.pos - start);
}

// After a name: "(" and a directly following ")" are copied, so "text()" stays whole.
void copyCallParentheses(ExprCursor& cursor, std::string& out) {
    if (cursor.atEnd() || cursor.peek() != '(') return;
    out.push_back('(');
    ++cursor.pos;
    if (cursor.atEnd() || cursor.peek() != ')') return;
    out.push_back(')');
    ++cursor.pos;
}

// Expects the cursor on a slash and takes at most two; a third is left for the caller.
void copySlashes(ExprCursor& cursor, std::string& out) {
    out.push_back('/');
    ++cursor.pos;
    if (!cursor.atEnd() && cursor.peek() == '/') {
        out.push_back('/');
        ++cursor.pos;
    }
}

// An absolute path: white space between tokens is dropped, one bracketed
// group per step at most, and ")", "," or "]" at a step start ends it.
std::string captureAbsolutePath(ExprCursor& cursor) {
    // From "/ a [1] / @b = 2" this builds "/a[1]/@b" and leaves the cursor on the equals sign. A
    // lone "/", as in "count(/)", is returned as it is.
    std::string out;
    copySlashes(cursor, out);
    for (;;) {
        if (cursor.atEnd()) break;
        const char first = cursor.peek();
        if (first == ')' || first == ',' || first == ']') break;
        skipWhitespace(cursor);
        if (cursor.atEnd()) break;
        if (cursor.peek() == '@') {
            out.push_back('@');
            ++cursor.pos;
        }
        if (!cursor.atEnd() && cursor.peek() == '*') {
            out.push_back('*');
            ++cursor.pos;
        } else {
            const std::string name = readExprName(cursor);
            if (name.empty()) break;
            out += name;
            copyCallParentheses(cursor, out);
        }
        skipWhitespace(cursor);
        if (cursor.atEnd()) break;
        if (cursor.peek() == '[') copyBracketGroup(cursor, out);
        skipWhitespace(cursor);
        if (cursor.atEnd() || cursor.peek() != '/') break;
        copySlashes(cursor, out);
    }
    return out;
}

// A relative path after its first name: no white space is skipped, and a step
// may carry any number of bracketed groups.
std::string captureRelativePath(ExprCursor& cursor, std::string name) {
    std::string out = std::move(name);
    while (!cursor.atEnd()) {
        if (cursor.peek() == '[') {
            copyBracketGroup(cursor, out);
            // Going round again is what lets "a[1][2]" keep both groups. The loop ends because
            // every pass that does not break consumes at least a bracket or a slash.
            continue;
        }
        if (cursor.peek() != '/') break;
        copySlashes(cursor, out);
        if (!cursor.atEnd() && cursor.peek() == '@') {
            out.push_back('@');
            ++cursor.pos;
        }
        const std::string step = readExprName(cursor);
        if (!step.empty()) {
            out += step;
            copyCallParentheses(cursor, out);
        } else if (!cursor.atEnd() && cursor.peek() == '*') {
            out.push_back('*');
            ++cursor.pos;
        }
    }
    return out;
}

PredExprPtr parseStringLiteral(ExprCursor& cursor) {
    const char quote = cursor.peek();
    // Steps over the opening quote. There are no escapes: the literal runs to the next quote of
    // the same kind, or to the end of the text if there is none.
    const std::size_t start = ++cursor.pos;
    while (!cursor.atEnd() && cursor.peek() != quote) ++cursor.pos;
    std::string literal(cursor.text + start, cursor.pos - start);
    if (!cursor.atEnd()) ++cursor.pos;  // the closing quote
    return makeString(std::move(literal));
}

PredExprPtr parseGroup(ExprCursor& cursor) {
    // The depth is raised before the recursion so that nested parentheses are counted, and lowered
    // on return so that groups side by side are not.
    checkNesting(++cursor.depth);
    ++cursor.pos;  // "("
    PredExprPtr inner = parseOrExpr(cursor);
    skipWhitespace(cursor);
    if (!cursor.atEnd() && cursor.peek() == ')') ++cursor.pos;
    --cursor.depth;
    // No node is made for the parentheses; the grouping lives on in the shape of the tree.
    return inner;
}

PredExprPtr parseNumber(ExprCursor& cursor) {
    auto node = newNode(PredExprKind::Number);
    node->number = parseNumberLiteral(cursor);
    return node;
}

PredExprPtr parseAttributeReference(ExprCursor& cursor) {
    ++cursor.pos;  // "@"
    auto node = newNode(PredExprKind::Attribute);
    if (!cursor.atEnd() && cursor.peek() == '*') {
        ++cursor.pos;
        node->literal = "*";
    } else {
        // The name is empty when nothing readable follows the "@".
        node->literal = readExprName(cursor);
    }
    return node;
}

PredExprPtr parseNameOrCall(ExprCursor& cursor) {
    std::string name = readExprName(cursor);
    // Blanks between the name and what follows are dropped here, so "count (a)" is still a call
    // and "a [1]" is captured as "a[1]".
    skipWhitespace(cursor);
    if (cursor.atEnd() || cursor.peek() != '(') {
        // Checks the level makePath will compile at, before any path text is copied.
        checkNesting(cursor.depth + 1);
        return makePath(captureRelativePath(cursor, std::move(name)), cursor.depth);
    }
    checkNesting(++cursor.depth);
    ++cursor.pos;  // "("
    auto node = newNode(PredExprKind::FunctionCall);
    node->functionName = std::move(name);
    // Stops in front of the closing parenthesis, which is taken below if it is there.
    node->operands = parseArguments(cursor);
    skipWhitespace(cursor);
    if (!cursor.atEnd() && cursor.peek() == ')') ++cursor.pos;
    --cursor.depth;
    return node;
}

PredExprPtr parseDotPrimary(ExprCursor& cursor) {
    const char next = cursor.peekAt(1);
    if (next == '.') {
        cursor.pos += 2;
        return makePath("..", cursor.depth);
    }
    // ".5" is a number; parseNumberLiteral accepts the empty run of digits before the point.
    if (isDigit(next)) return parseNumber(cursor);
    ++cursor.pos;
    return makePath(".", cursor.depth);
}

// Moves the cursor only when an operator is recognised. The two-character forms are tested before
// "<" and ">", which would otherwise match the first half of "<=" and leave the "=" unread.
std::optional<BinaryOp> readComparisonOperator(ExprCursor& cursor) {
    if (cursor.atEnd()) return std::nullopt;
    const char c = cursor.peek();
    const char n = cursor.peekAt(1);
    const bool hasNext = cursor.pos + 1 < cursor.length;
    auto take = [&](BinaryOp op, std::size_t width) {
        cursor.pos += width;
        return std::optional<BinaryOp>(op);
    };
    if (c == '=' && !(hasNext && n == '=')) return take(BinaryOp::Equal, 1);
    if (c == '!' && hasNext && n == '=') return take(BinaryOp::NotEqual, 2);
    if (c == '<' && hasNext && n == '=') return take(BinaryOp::LessEqual, 2);
    if (c == '>' && hasNext && n == '=') return take(BinaryOp::GreaterEqual, 2);
    // "</" and "<<" are not read as less-than; the expression ends in front of them.
    if (c == '<' && !(hasNext && (n == '/' || n == '<'))) return take(BinaryOp::Less, 1);
    if (c == '>' && !(hasNext && (n == '/' || n == '>'))) return take(BinaryOp::Greater, 1);
    return std::nullopt;
}

}  // namespace

// Returns at the first text that fits no operator, which need not be the end; the cursor shows how
// far parsing got.
PredExprPtr parsePredicateExpr(ExprCursor& cursor) { return parseOrExpr(cursor); }

// Chains group to the left: "a or b or c" becomes (a or b) or c. The loop makes the tree one level
// deeper per operator while cursor.depth stays the same. Both ways out pass skipWhitespace, so the
// cursor ends on a non-blank character or at the end.
PredExprPtr parseOrExpr(ExprCursor& cursor) {
    PredExprPtr left = parseAndExpr(cursor);
    for (;;) {
        skipWhitespace(cursor);
        if (!atKeyword(cursor, "or")) return left;
        cursor.pos += 2;
        skipWhitespace(cursor);
        left = makeBinary(BinaryOp::Or, std::move(left), parseAndExpr(cursor));
    }
}

PredExprPtr parseAndExpr(ExprCursor& cursor) {
    PredExprPtr left = parseComparison(cursor);
    for (;;) {
        skipWhitespace(cursor);
        if (!atKeyword(cursor, "and")) return left;
        cursor.pos += 3;
        skipWhitespace(cursor);
        left = makeBinary(BinaryOp::And, std::move(left), parseComparison(cursor));
    }
}

// Takes at most one operator, as there is no loop here. Comparing the result of a comparison needs
// parentheses, as in "(a = b) = c".
PredExprPtr parseComparison(ExprCursor& cursor) {
    PredExprPtr left = parseAdditive(cursor);
    skipWhitespace(cursor);
    const std::optional<BinaryOp> op = readComparisonOperator(cursor);
    if (!op) return left;
    skipWhitespace(cursor);
    return makeBinary(*op, std::move(left), parseAdditive(cursor));
}

PredExprPtr parseAdditive(ExprCursor& cursor) {
    PredExprPtr left = parseMultiplicative(cursor);
    for (;;) {
        skipWhitespace(cursor);
        if (cursor.atEnd()) return left;
        BinaryOp op;
        if (cursor.peek() == '+') {
            op = BinaryOp::Add;
        } else if (cursor.peek() == '-' && cursor.pos + 1 < cursor.length && cursor.peekAt(1) != '-') {
            op = BinaryOp::Subtract;
        } else {
            return left;
        }
        ++cursor.pos;
        skipWhitespace(cursor);
        left = makeBinary(op, std::move(left), parseMultiplicative(cursor));
    }
}

PredExprPtr parseMultiplicative(ExprCursor& cursor) {
    PredExprPtr left = parseUnary(cursor);
    for (;;) {
        skipWhitespace(cursor);
        BinaryOp op;
        std::size_t width;
        // A star here follows a complete operand, so it means multiplication; wildcards are
        // consumed while a path or attribute is being read.
        if (!cursor.atEnd() && cursor.peek() == '*') {
            op = BinaryOp::Multiply;
            width = 1;
        } else if (atKeyword(cursor, "div")) {
            op = BinaryOp::Divide;
            width = 3;
        } else if (atKeyword(cursor, "mod")) {
            op = BinaryOp::Modulo;
            width = 3;
        } else {
            return left;
        }
        cursor.pos += width;
        skipWhitespace(cursor);
        // Grouping to the left matters for division: "8 div 4 div 2" is (8 div 4) div 2, which is
        // 1, not 4.
        left = makeBinary(op, std::move(left), parseUnary(cursor));
    }
}

PredExprPtr parseUnary(ExprCursor& cursor) {
    skipWhitespace(cursor);
    if (cursor.atEnd() || cursor.peek() != '-') return parsePrimary(cursor);
    ++cursor.pos;
    skipWhitespace(cursor);
    auto node = newNode(PredExprKind::Negate);
    // The minus covers just the primary, so "-2 * 3" multiplies the negated 2 by 3.
    node->operands.push_back(parsePrimary(cursor));
    return node;
}

PredExprPtr parsePrimary(ExprCursor& cursor) {
    skipWhitespace(cursor);
    // An operand missing at the end of the text becomes a Number node with its fields left at
    // their defaults.
    if (cursor.atEnd()) return newNode(PredExprKind::Number);
    const char c = cursor.peek();
    if (c == '"' || c == '\'') return parseStringLiteral(cursor);
    if (c == '(') return parseGroup(cursor);
    if (isDigit(c)) return parseNumber(cursor);
    if (c == '/') {
        checkNesting(cursor.depth + 1);  // before copying the text of a path too deep to compile
        return makePath(captureAbsolutePath(cursor), cursor.depth);
    }
    if (c == '@') return parseAttributeReference(cursor);
    if (isLetter(c) || c == '_') return parseNameOrCall(cursor);
    if (c == '.') return parseDotPrimary(cursor);
    // A character that starts no operand yields a string node without text and is not consumed.
    // The operator loops still finish, because each further pass has first stepped over an
    // operator.
    return makeString({});
}

std::vector<PredExprPtr> parseArguments(ExprCursor& cursor) {
    std::vector<PredExprPtr> arguments;
    skipWhitespace(cursor);
    if (!cursor.atEnd() && cursor.peek() == ')') return arguments;
    arguments.push_back(parseOrExpr(cursor));
    // Blanks before a comma need no skipping here, since parseOrExpr has already passed them.
    while (!cursor.atEnd() && cursor.peek() == ',') {
        ++cursor.pos;
        skipWhitespace(cursor);
        arguments.push_back(parseOrExpr(cursor));
    }
    return arguments;
}

// Reads digits with at most one point, without sign or exponent: "1.2.3" gives 1.2 and leaves
// ".3". Callers must ensure there is at least one digit, because a failed conversion other than
// out of range is not caught.
double parseNumberLiteral(ExprCursor& cursor) {
    const std::size_t start = cursor.pos;
    while (!cursor.atEnd() && isDigit(cursor.peek())) ++cursor.pos;
    if (!cursor.atEnd() && cursor.peek() == '.') {
        ++cursor.pos;
        while (!cursor.atEnd() && isDigit(cursor.peek())) ++cursor.pos;
    }
    try {
        return parseDouble(std::string_view(cursor.text + start, cursor.pos - start));
    } catch (const std::out_of_range&) {
        // A literal out of range counts as 0 instead of making the query fail.
        return 0.0;
    }
}

// An empty result is an ordinary outcome that callers test for: an absolute path ends there, and a
// relative one goes on to look for a star.
std::string readExprName(ExprCursor& cursor) {
    const std::size_t start = cursor.pos;
    while (!cursor.atEnd()) {
        const char c = cursor.peek();
        if (!hasXPathClass(c, xpath_class::ExprName)) break;
        ++cursor.pos;
    }
    return std::string(cursor.text + start, cursor.pos - start);
}

}  // namespace tarnwick::legacy_xpath
