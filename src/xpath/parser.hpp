// The recursive-descent parser behind the grammar, shared by its parts: paths
// (path_grammar.cpp), paths inside predicates (nested_paths.cpp) and
// predicate expressions (expression_grammar.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/interruption.hpp"
#include "text/byte_classes.hpp"
#include "xpath/cursor.hpp"
#include "xpath/syntax.hpp"

namespace tarnwick::xpath {

// Scans of raw bytes tick once per byte.
inline void tickBytes(InterruptPoller& poller, std::size_t bytes) {
    poller.tick(static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max())));
}

// Between the steps of a path only space and tab are blanks.
inline void skipBlanks(Cursor& cursor) {
    while (!cursor.atEnd() && hasXPathClass(cursor.peek(), xpath_class::Blank)) cursor.advance();
}

// Between the tokens of an expression line breaks are white space too.
inline void skipWhitespace(Cursor& cursor) {
    while (!cursor.atEnd() && isXPathSpace(cursor.peek())) cursor.advance();
}

// A name in an expression: letters, digits, "-", ":" and "_", no "."; may be empty.
inline std::string readExprName(Cursor& cursor) {
    const Cursor start = cursor;
    while (!cursor.atEnd() && hasXPathClass(cursor.peek(), xpath_class::ExprName)) cursor.advance();
    return cursor.textSince(start);
}

class Parser {
public:
    explicit Parser(InterruptPoller& poller) : poller_(poller) {}

    // The text split at top-level "|", or one path when it holds none.
    PathSet parsePathSet(Cursor cursor);
    LocationPath parseLocationPath(Cursor cursor);
    std::uint32_t slotCount() const { return slots_; }

private:
    // ---- paths (path_grammar.cpp)
    bool parseNodeTest(Cursor& cursor, Step& step);
    void parseAxisNodeTest(Cursor& cursor, Step& step);
    void parsePredicate(Cursor& cursor, Step& step);

    // ---- paths inside predicates (nested_paths.cpp)
    // A path inside a predicate: from a "/" (absolute) or after its first
    // name (relative, `name` a cursor at it and the one after it read that far).
    ExprPtr parseAbsolutePathPrimary(Cursor& cursor);
    ExprPtr parseRelativePathPrimary(const Cursor& name, std::size_t nameEnd, Cursor& cursor);
    ExprPtr parseNestedPaths(const Cursor& start, std::size_t end, const GapList& gaps);
    ExprPtr makeOneStepPath(Axis axis);

    // ---- predicate expressions (expression_grammar.cpp)
    ExprPtr parseOr(Cursor& cursor);
    ExprPtr parseAnd(Cursor& cursor);
    // The operator of a level taken from the text, or nothing (and nothing taken).
    using OperatorReader = std::optional<BinaryOp> (*)(Cursor& cursor);
    ExprPtr parseChain(Cursor& cursor, OperatorReader consumeOperator, ExprPtr (Parser::*parseOperand)(Cursor&));
    ExprPtr parseComparison(Cursor& cursor);
    ExprPtr parseAdditive(Cursor& cursor);
    ExprPtr parseMultiplicative(Cursor& cursor);
    ExprPtr parseUnary(Cursor& cursor);
    ExprPtr parsePrimary(Cursor& cursor);
    ExprPtr parseGroup(Cursor& cursor);
    ExprPtr parseNameOrCall(Cursor& cursor);
    ExprPtr parseDotPrimary(Cursor& cursor);
    std::vector<ExprPtr> parseArguments(Cursor& cursor);
    ExprPtr makeBinary(BinaryOp op, ExprPtr left, ExprPtr right);
    ExprPtr makeCall(std::string_view name, std::vector<ExprPtr> arguments);

    // A sub-expression that reads no context and is worth keeping gets a
    // slot, once its parent is known to read context (or it is a predicate).
    void giveSlot(Expr& expr);

    // One more level of parentheses, arguments or paths; beyond kMaxNesting
    // NestingTooDeep, before the level's work begins.
    void enterLevel();
    void leaveLevel() { --depth_; }
    // Throws unless a path one level deeper than here is allowed.
    void checkPathLevel() const;

    InterruptPoller& poller_;
    unsigned depth_ = 0;
    std::uint32_t slots_ = 0;
};

}  // namespace tarnwick::xpath
