// The tree of one predicate expression: immutable nodes shared through
// reference-counted pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::xpath {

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

class XPathPredExpr {
public:
    PredExprKind kind = PredExprKind::Number;
    double number = 0.0;
    std::string literal;       // String: the characters between the quotes; Attribute: the name or "*"
    std::string functionName;  // FunctionCall: the name as written
    std::vector<PredExprPtr> operands;  // Binary: left, right; Negate: one; FunctionCall: the arguments
    BinaryOp op = BinaryOp::Add;
    std::string pathText;  // Path: the normalised text of a location path
};

}  // namespace tarnwick::xpath
