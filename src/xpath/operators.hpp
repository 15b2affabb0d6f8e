// The binary operators of predicate expressions.
#pragma once

#include <cstdint>

namespace tarnwick::xpath {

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

inline bool isArithmetic(BinaryOp op) { return op <= BinaryOp::Modulo; }
inline bool isComparison(BinaryOp op) { return op >= BinaryOp::Equal && op <= BinaryOp::GreaterEqual; }
inline bool isLogical(BinaryOp op) { return op == BinaryOp::And || op == BinaryOp::Or; }

// The comparison that gives the same answer with its operands swapped.
inline BinaryOp mirrored(BinaryOp op) {
    switch (op) {
        case BinaryOp::Less: return BinaryOp::Greater;
        case BinaryOp::LessEqual: return BinaryOp::GreaterEqual;
        case BinaryOp::Greater: return BinaryOp::Less;
        case BinaryOp::GreaterEqual: return BinaryOp::LessEqual;
        default: return op;
    }
}

}  // namespace tarnwick::xpath
