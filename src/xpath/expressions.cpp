// Predicate expressions evaluated for one candidate. A value that reads no
// context is computed once per query, when first needed, and read from its
// slot afterwards; the first computation happens exactly where evaluating
// afresh would have happened, so it raises, or not, as that would.
#include <cmath>
#include <limits>
#include <vector>

#include "xpath/comparison.hpp"
#include "xpath/evaluation.hpp"
#include "xpath/function_table.hpp"
#include "xpath/paths.hpp"

namespace tarnwick::xpath {
namespace {

// A number predicate keeps the candidate whose position is its truncation.
bool positionMatches(double number, std::uint64_t position) {
    constexpr double kTwoTo64 = 18446744073709551616.0;  // the first value a 64-bit position cannot equal
    if (!(number >= 1.0) || number >= kTwoTo64) return false;
    return static_cast<std::uint64_t>(number) == position;
}

double applyArithmetic(BinaryOp op, double left, double right) {
    switch (op) {
        case BinaryOp::Add: return left + right;
        case BinaryOp::Subtract: return left - right;
        case BinaryOp::Multiply: return left * right;
        // Division by zero of either sign is positive infinity, whatever the dividend.
        case BinaryOp::Divide: return right == 0.0 ? std::numeric_limits<double>::infinity() : left / right;
        case BinaryOp::Modulo: return std::fmod(left, right);
        default: break;
    }
    return 0.0;
}

const BinaryExpr* asChainLink(const Expr& expr, bool (*family)(BinaryOp)) {
    if (expr.kind != ExprKind::Binary || expr.slot != kNoSlot) return nullptr;
    const auto& binary = static_cast<const BinaryExpr&>(expr);
    return family(binary.op) ? &binary : nullptr;
}

// A chain such as «a or b or c» or «1 + 2 - 3» is a left-deep tree: its links
// are gathered down the left spine onto the query's scratch stack, then the
// innermost operand and each link's right operand are evaluated in text
// order, so the chain's length costs no call stack. Both sides of "and" and
// "or" are always evaluated, as they are of every other operator.
template <typename Value, typename EvaluateOperand, typename Apply>
Value evaluateChain(const BinaryExpr& top, const EvalContext& context, bool (*family)(BinaryOp),
                    EvaluateOperand evaluateOperand, Apply apply) {
    std::vector<const BinaryExpr*>& links = context.query.chainLinks;
    const std::size_t base = links.size();
    const Expr* innermost = &top;
    for (const BinaryExpr* link = &top; link != nullptr; link = asChainLink(*link->left, family)) {
        links.push_back(link);
        innermost = link->left.get();
    }
    struct Restore {
        std::vector<const BinaryExpr*>& links;
        std::size_t base;
        ~Restore() { links.resize(base); }
    } restore{links, base};
    Value value = evaluateOperand(*innermost, context);
    for (std::size_t i = links.size(); i-- > base;) {
        const BinaryExpr& link = *links[i];
        value = apply(link.op, value, evaluateOperand(*link.right, context));
    }
    return value;
}

bool evaluateLogicalChain(const BinaryExpr& expr, const EvalContext& context) {
    return evaluateChain<bool>(
        expr, context, isLogical, [](const Expr& operand, const EvalContext& c) { return evaluateBoolean(operand, c); },
        [](BinaryOp op, bool left, bool right) { return op == BinaryOp::And ? left && right : left || right; });
}

double evaluateArithmeticChain(const BinaryExpr& expr, const EvalContext& context) {
    return evaluateChain<double>(
        expr, context, isArithmetic,
        [](const Expr& operand, const EvalContext& c) { return evaluateNumber(operand, c); }, applyArithmetic);
}

double negate(const NegateExpr& expr, const EvalContext& context) {
    return -evaluateNumber(*expr.operand, context);  // the sign flipped: -0 and NaN stay what they are
}

XPathValue evaluateBinary(const BinaryExpr& expr, const EvalContext& context) {
    if (isComparison(expr.op)) return XPathValue::ofBoolean(evaluateComparison(expr, context));
    if (isLogical(expr.op)) return XPathValue::ofBoolean(evaluateLogicalChain(expr, context));
    return XPathValue::ofNumber(evaluateArithmeticChain(expr, context));
}

NodeList evaluatePathExpr(const PathExpr& expr, const EvalContext& context) {
    return evaluatePaths(expr.paths, context.query, NodeSpan(&context.node, 1));
}

// The value of an expression computed now, slots not consulted for it.
ValueRef evaluateAfresh(const Expr& expr, const EvalContext& context) {
    switch (expr.kind) {
        case ExprKind::Number: return XPathValue::ofNumber(static_cast<const NumberLiteral&>(expr).value);
        case ExprKind::String: return ValueRef::borrow(static_cast<const StringLiteral&>(expr).value);
        case ExprKind::AttributeValue:
            return XPathValue::ofString(std::string(
                attributeValue(context.table(), context.node, static_cast<const AttributeValue&>(expr).name)));
        case ExprKind::AnyAttribute:
            return XPathValue::ofBoolean(context.table()[context.node].firstAttribute != kNoNode);
        case ExprKind::Path: return XPathValue::ofNodes(evaluatePathExpr(static_cast<const PathExpr&>(expr), context));
        case ExprKind::Negate: return XPathValue::ofNumber(negate(static_cast<const NegateExpr&>(expr), context));
        case ExprKind::Binary: return evaluateBinary(static_cast<const BinaryExpr&>(expr), context);
        case ExprKind::Call: {
            const auto& call = static_cast<const CallExpr&>(expr);
            return call.function.function(call.arguments, context);
        }
    }
    return XPathValue::ofString({});
}

bool evaluateBooleanAfresh(const Expr& expr, const EvalContext& context) {
    switch (expr.kind) {
        case ExprKind::String: return !static_cast<const StringLiteral&>(expr).value.string().empty();
        case ExprKind::AttributeValue:
            return !attributeValue(context.table(), context.node, static_cast<const AttributeValue&>(expr).name)
                        .empty();
        case ExprKind::AnyAttribute: return context.table()[context.node].firstAttribute != kNoNode;
        case ExprKind::Path:
            return pathsSelectAny(static_cast<const PathExpr&>(expr).paths, context.query, context.node);
        case ExprKind::Binary: {
            const auto& binary = static_cast<const BinaryExpr&>(expr);
            if (isComparison(binary.op)) return evaluateComparison(binary, context);
            if (isLogical(binary.op)) return evaluateLogicalChain(binary, context);
            break;
        }
        default: break;
    }
    return valueToBoolean(*evaluateAfresh(expr, context));
}

}  // namespace

ValueRef evaluate(const Expr& expr, const EvalContext& context) {
    if (expr.slot == kNoSlot) return evaluateAfresh(expr, context);
    QueryState::Slot& slot = context.query.slot(expr.slot);
    if (!slot.value) slot.value = evaluateAfresh(expr, context).take();
    return ValueRef::borrow(*slot.value);
}

bool evaluateBoolean(const Expr& expr, const EvalContext& context) {
    if (expr.slot == kNoSlot) return evaluateBooleanAfresh(expr, context);
    QueryState::Slot& slot = context.query.slot(expr.slot);
    if (!slot.truth) slot.truth = slot.value ? valueToBoolean(*slot.value) : evaluateBooleanAfresh(expr, context);
    return *slot.truth;
}

double evaluateNumber(const Expr& expr, const EvalContext& context) {
    if (expr.slot == kNoSlot) {
        switch (expr.kind) {
            case ExprKind::Number: return static_cast<const NumberLiteral&>(expr).value;
            case ExprKind::Negate: return negate(static_cast<const NegateExpr&>(expr), context);
            case ExprKind::Binary:
                if (isArithmetic(static_cast<const BinaryExpr&>(expr).op))
                    return evaluateArithmeticChain(static_cast<const BinaryExpr&>(expr), context);
                break;
            default: break;
        }
    }
    return valueToNumber(*evaluate(expr, context), context.table());
}

bool keepsCandidate(const Expr& predicate, const EvalContext& context) {
    switch (predicate.kind) {
        case ExprKind::Number:
            return positionMatches(static_cast<const NumberLiteral&>(predicate).value, context.position);
        case ExprKind::Negate: return positionMatches(evaluateNumber(predicate, context), context.position);
        case ExprKind::Binary:
            if (isArithmetic(static_cast<const BinaryExpr&>(predicate).op))
                return positionMatches(evaluateNumber(predicate, context), context.position);
            return evaluateBoolean(predicate, context);
        case ExprKind::Call: {
            const ValueRef value = evaluate(predicate, context);
            if (value->isNumber()) return positionMatches(value->number(), context.position);
            return valueToBoolean(*value);
        }
        default: return evaluateBoolean(predicate, context);
    }
}

}  // namespace tarnwick::xpath
