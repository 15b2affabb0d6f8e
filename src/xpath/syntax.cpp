#include "xpath/syntax.hpp"

#include <utility>

namespace tarnwick::xpath {

// Each link of the left spine is let go only after its left operand has been
// taken from it, so no destructor call waits on another: the chain costs
// constant stack and no allocation. Right operands and arguments nest only as
// deep as the precedence levels and the bounded parentheses allow.
BinaryExpr::~BinaryExpr() {
    ExprPtr next = std::move(left);
    while (next != nullptr && next->kind == ExprKind::Binary) {
        ExprPtr deeper = std::move(static_cast<BinaryExpr&>(*next).left);
        next = std::move(deeper);
    }
}

}  // namespace tarnwick::xpath
