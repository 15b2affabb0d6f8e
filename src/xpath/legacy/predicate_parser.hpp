// Recursive-descent parser for the expression inside one bracketed predicate.
// It never rejects text: an unreadable primary becomes the empty string and
// whatever the grammar cannot continue with is left unread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xpath/legacy/predicate_expr.hpp"

namespace tarnwick::legacy_xpath {

struct ExprCursor {
    const char* text;
    std::size_t length;
    std::size_t pos = 0;  // only moves forward, never past length
    unsigned depth = 0;   // nesting level, checked against kMaxNesting

    bool atEnd() const { return pos >= length; }
    char peek() const { return text[pos]; }
    // The byte offset ahead of the cursor, or '\0' past the end.
    char peekAt(std::size_t ahead) const { return pos + ahead < length ? text[pos + ahead] : '\0'; }
};

// The root of the tree (never null); the cursor stops after the last byte used.
PredExprPtr parsePredicateExpr(ExprCursor& cursor);

PredExprPtr parseOrExpr(ExprCursor& cursor);
PredExprPtr parseAndExpr(ExprCursor& cursor);
PredExprPtr parseComparison(ExprCursor& cursor);
PredExprPtr parseAdditive(ExprCursor& cursor);
PredExprPtr parseMultiplicative(ExprCursor& cursor);
PredExprPtr parseUnary(ExprCursor& cursor);
PredExprPtr parsePrimary(ExprCursor& cursor);
std::vector<PredExprPtr> parseArguments(ExprCursor& cursor);
double parseNumberLiteral(ExprCursor& cursor);
std::string readExprName(ExprCursor& cursor);

}  // namespace tarnwick::legacy_xpath
