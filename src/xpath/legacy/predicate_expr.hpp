// The tree of one predicate expression: immutable nodes shared through
// reference-counted pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::legacy_xpath {

enum class PredExprKind : std::uint8_t {
    Number,
    String,
    FunctionCall,
    Binary,
    Negate,
    Attribute,
    Path,
};

enum class BinaryOp : std::uint8_t {
    Add = 0,
    Subtract = 1,
    Multiply = 2,
    Divide = 3,
    Modulo = 4,
    Equal = 5,
    NotEqual = 6,
    Less = 7,
    LessEqual = 8,
    Greater = 9,
    GreaterEqual = 10,
    And = 11,
    Or = 12,
};

class XPathPredExpr;
using PredExprPtr = std::shared_ptr<const XPathPredExpr>;

struct CompiledQuery;  // query.hpp

class XPathPredExpr {
public:
    XPathPredExpr() = default;
    XPathPredExpr(const XPathPredExpr&) = default;
    XPathPredExpr& operator=(const XPathPredExpr&) = default;
    // Takes the operands apart iteratively, so that a long left-deep chain
    // of operators does not free itself with one call per term.
    ~XPathPredExpr();

    PredExprKind kind = PredExprKind::Number;
    double number = 0.0;
    std::string literal;                // String: the characters between the quotes; Attribute: the name or "*"
    std::string functionName;           // FunctionCall: the name as written
    std::vector<PredExprPtr> operands;  // Binary: left, right; Negate: one; FunctionCall: the arguments
    BinaryOp op = BinaryOp::Add;
    std::string pathText;  // Path: the normalised text of a location path
    // Path: pathText compiled while the tree was built, so that evaluating
    // the predicate for each candidate does not compile it again. The tree
    // lives for one query only, and this with it.
    std::shared_ptr<const CompiledQuery> compiledPath;
};

}  // namespace tarnwick::legacy_xpath
