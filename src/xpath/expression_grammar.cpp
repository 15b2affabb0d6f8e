// The expression half of the grammar: seven levels, from "or" down to the
// primaries. Looking for an operator skips white space first, and what was
// skipped stays skipped when no operator follows.
#include <optional>
#include <string>
#include <utility>

#include "xpath/function_table.hpp"
#include "xpath/nesting.hpp"
#include "xpath/parser.hpp"

namespace tarnwick::xpath {
namespace {

bool isDigit(char c) { return hasXPathClass(c, xpath_class::Digit); }

bool isLetter(char c) { return hasXPathClass(c, xpath_class::Letter); }

// "or", "and", "div" and "mod" count as operators only in lower case and
// when no letter or digit follows («order» is a name).
bool consumeKeyword(Cursor& cursor, std::string_view keyword) {
    if (!cursor.lookingAt(keyword) ||
        hasXPathClass(cursor.peekAt(keyword.size()), xpath_class::Letter | xpath_class::Digit))
        return false;
    return cursor.consume(keyword);
}

// The two-byte operators first; then "=", "<" and ">" alone, except in
// "==" (no operator at all) and where "/" or a second "<" or ">" follows.
std::optional<BinaryOp> consumeComparisonOperator(Cursor& cursor) {
    if (cursor.consume("!=")) return BinaryOp::NotEqual;
    if (cursor.consume("<=")) return BinaryOp::LessEqual;
    if (cursor.consume(">=")) return BinaryOp::GreaterEqual;
    if (cursor.atEnd()) return std::nullopt;
    const char next = cursor.peekAt(1);
    switch (cursor.peek()) {
        case '=':
            if (next == '=') return std::nullopt;
            cursor.advance();
            return BinaryOp::Equal;
        case '<':
            if (next == '/' || next == '<') return std::nullopt;
            cursor.advance();
            return BinaryOp::Less;
        case '>':
            if (next == '/' || next == '>') return std::nullopt;
            cursor.advance();
            return BinaryOp::Greater;
        default: return std::nullopt;
    }
}

std::optional<BinaryOp> consumeOr(Cursor& cursor) {
    return consumeKeyword(cursor, "or") ? std::optional(BinaryOp::Or) : std::nullopt;
}

std::optional<BinaryOp> consumeAnd(Cursor& cursor) {
    return consumeKeyword(cursor, "and") ? std::optional(BinaryOp::And) : std::nullopt;
}

// A "-" that ends the text or is followed by another "-" is left unread.
std::optional<BinaryOp> consumeAdditiveOperator(Cursor& cursor) {
    if (cursor.consume('+')) return BinaryOp::Add;
    if (!cursor.atEnd() && cursor.peek() == '-' && cursor.hasAhead(2) && cursor.peekAt(1) != '-') {
        cursor.advance();
        return BinaryOp::Subtract;
    }
    return std::nullopt;
}

std::optional<BinaryOp> consumeMultiplicativeOperator(Cursor& cursor) {
    if (cursor.consume('*')) return BinaryOp::Multiply;
    if (consumeKeyword(cursor, "div")) return BinaryOp::Divide;
    if (consumeKeyword(cursor, "mod")) return BinaryOp::Modulo;
    return std::nullopt;
}

ExprPtr emptyString() { return std::make_unique<StringLiteral>(std::string()); }

// Digits, then a "." and more digits; no sign, no exponent. A value beyond
// the range of a double reads as 0.
ExprPtr parseNumberLiteral(Cursor& cursor) {
    const Cursor start = cursor;
    while (!cursor.atEnd() && isDigit(cursor.peek())) cursor.advance();
    if (cursor.consume('.')) {
        while (!cursor.atEnd() && isDigit(cursor.peek())) cursor.advance();
    }
    double value = 0.0;
    if (tryParseDouble(cursor.textSince(start), value) != NumberParse::Ok) value = 0.0;
    return std::make_unique<NumberLiteral>(value);
}

// No escapes; an unterminated literal takes the rest of the text.
ExprPtr parseStringLiteral(Cursor& cursor) {
    const char quote = cursor.peek();
    cursor.advance();
    const Cursor start = cursor;
    while (!cursor.atEnd() && cursor.peek() != quote) cursor.advance();
    std::string text = cursor.textSince(start);
    cursor.consume(quote);
    return std::make_unique<StringLiteral>(std::move(text));
}

// "@*" or "@name", the name directly after the "@" (possibly empty).
ExprPtr parseAttributeReference(Cursor& cursor) {
    cursor.advance();  // "@"
    if (cursor.consume('*')) return std::make_unique<AnyAttribute>();
    return std::make_unique<AttributeValue>(readExprName(cursor));
}

bool isLiteral(const Expr& expr) { return expr.kind == ExprKind::Number || expr.kind == ExprKind::String; }

}  // namespace

ExprPtr Parser::parseOr(Cursor& cursor) { return parseChain(cursor, consumeOr, &Parser::parseAnd); }

ExprPtr Parser::parseAnd(Cursor& cursor) { return parseChain(cursor, consumeAnd, &Parser::parseComparison); }

// At most one comparison: «a = b = c» leaves «= c» unread.
ExprPtr Parser::parseComparison(Cursor& cursor) {
    ExprPtr left = parseAdditive(cursor);
    skipWhitespace(cursor);
    const std::optional<BinaryOp> op = consumeComparisonOperator(cursor);
    if (!op) return left;
    skipWhitespace(cursor);
    return makeBinary(*op, std::move(left), parseAdditive(cursor));
}

ExprPtr Parser::parseAdditive(Cursor& cursor) {
    return parseChain(cursor, consumeAdditiveOperator, &Parser::parseMultiplicative);
}

ExprPtr Parser::parseMultiplicative(Cursor& cursor) {
    return parseChain(cursor, consumeMultiplicativeOperator, &Parser::parseUnary);
}

// A left-deep chain of one level's operators: «1 - 2 - 3» is (1 - 2) - 3.
ExprPtr Parser::parseChain(Cursor& cursor, OperatorReader consumeOperator, ExprPtr (Parser::*parseOperand)(Cursor&)) {
    ExprPtr left = (this->*parseOperand)(cursor);
    for (;;) {
        skipWhitespace(cursor);
        const std::optional<BinaryOp> op = consumeOperator(cursor);
        if (!op) return left;
        skipWhitespace(cursor);
        left = makeBinary(*op, std::move(left), (this->*parseOperand)(cursor));
    }
}

// One leading minus, over a primary: «- 2 * 3» is (-2) * 3.
ExprPtr Parser::parseUnary(Cursor& cursor) {
    skipWhitespace(cursor);
    if (!cursor.consume('-')) return parsePrimary(cursor);
    skipWhitespace(cursor);
    ExprPtr operand = parsePrimary(cursor);
    auto negation = std::make_unique<NegateExpr>(std::move(operand));
    if (negation->readsContext) giveSlot(*negation->operand);
    return negation;
}

// An empty primary at the end is the number 0; a byte that starts no
// primary is the empty string, and nothing is consumed.
ExprPtr Parser::parsePrimary(Cursor& cursor) {
    skipWhitespace(cursor);
    poller_.tick();
    if (cursor.atEnd()) return std::make_unique<NumberLiteral>(0.0);
    const char c = cursor.peek();
    if (c == '"' || c == '\'') return parseStringLiteral(cursor);
    if (c == '(') return parseGroup(cursor);
    if (isDigit(c)) return parseNumberLiteral(cursor);
    if (c == '/') return parseAbsolutePathPrimary(cursor);
    if (c == '@') return parseAttributeReference(cursor);
    if (isLetter(c) || c == '_') return parseNameOrCall(cursor);
    if (c == '.') return parseDotPrimary(cursor);
    return emptyString();
}

// Parentheses leave no node of their own; a missing ")" is tolerated.
ExprPtr Parser::parseGroup(Cursor& cursor) {
    enterLevel();
    cursor.advance();  // "("
    ExprPtr inner = parseOr(cursor);
    skipWhitespace(cursor);
    cursor.consume(')');
    leaveLevel();
    return inner;
}

// A name followed by "(" (white space allowed between) is a call, any other
// name begins a relative path.
ExprPtr Parser::parseNameOrCall(Cursor& cursor) {
    const Cursor nameStart = cursor;
    const std::string name = readExprName(cursor);
    const std::size_t nameEnd = cursor.position();
    skipWhitespace(cursor);
    if (cursor.atEnd() || cursor.peek() != '(') return parseRelativePathPrimary(nameStart, nameEnd, cursor);
    enterLevel();
    cursor.advance();  // "("
    std::vector<ExprPtr> arguments = parseArguments(cursor);
    skipWhitespace(cursor);
    cursor.consume(')');
    leaveLevel();
    return makeCall(name, std::move(arguments));
}

// ".." and "." are paths of one step; nothing after them belongs to the
// path («./x» is "." and unread text). A digit after "." makes a number.
ExprPtr Parser::parseDotPrimary(Cursor& cursor) {
    const char next = cursor.peekAt(1);
    if (isDigit(next)) return parseNumberLiteral(cursor);
    if (cursor.consume("..")) return makeOneStepPath(Axis::Parent);
    cursor.advance();
    return makeOneStepPath(Axis::Self);
}

// «f(,)» has two empty arguments; a text ending right after "(" one, the number 0.
std::vector<ExprPtr> Parser::parseArguments(Cursor& cursor) {
    std::vector<ExprPtr> arguments;
    skipWhitespace(cursor);
    if (!cursor.atEnd() && cursor.peek() == ')') return arguments;
    arguments.push_back(parseOr(cursor));
    while (cursor.consume(',')) {
        skipWhitespace(cursor);
        arguments.push_back(parseOr(cursor));
    }
    return arguments;
}

ExprPtr Parser::makeBinary(BinaryOp op, ExprPtr left, ExprPtr right) {
    auto binary = std::make_unique<BinaryExpr>(op, std::move(left), std::move(right));
    if (binary->readsContext) {
        giveSlot(*binary->left);
        giveSlot(*binary->right);
    }
    return binary;
}

// A name outside the library is the empty string: its arguments, parsed for
// where the text goes on, are never evaluated.
ExprPtr Parser::makeCall(std::string_view name, std::vector<ExprPtr> arguments) {
    const FunctionEntry* function = lookupFunction(name);
    if (function == nullptr) return emptyString();
    const std::size_t read = std::min<std::size_t>(arguments.size(), function->argumentsRead);
    bool readsContext = function->contextUse == ContextUse::Always ||
                        (function->contextUse == ContextUse::WithoutArguments && arguments.empty());
    bool mayFail = function->failsWithoutArguments && arguments.empty();
    for (std::size_t i = 0; i < read; ++i) {
        readsContext = readsContext || arguments[i]->readsContext;
        mayFail = mayFail || arguments[i]->mayFail;
    }
    if (readsContext) {
        for (std::size_t i = 0; i < read; ++i) giveSlot(*arguments[i]);
    }
    return std::make_unique<CallExpr>(*function, std::move(arguments), readsContext, mayFail);
}

void Parser::giveSlot(Expr& expr) {
    if (expr.readsContext || isLiteral(expr) || expr.slot != kNoSlot) return;
    expr.slot = slots_++;
}

}  // namespace tarnwick::xpath
