#include "xpath/comparison.hpp"

#include <cmath>
#include <memory>

#include "xpath/evaluation.hpp"

namespace tarnwick::xpath {
namespace {

// A node in a comparison stands as its string value; buffer holds it when it
// has to be assembled from the text below an element.
ScalarRef nodeScalar(const NodeTable& table, NodeIndex node, std::string& buffer) {
    return ScalarRef::ofString(nodeStringView(table, node, buffer));
}

// One side of a comparison. Literals and attribute values are seen in place,
// a value computed once per query in its slot; anything else is evaluated
// and held here. Not movable: `nodes` may point into `held`.
struct Operand {
    Operand() = default;
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;

    const NodeList* nodes = nullptr;  // null for a value that is no node list
    ScalarRef scalar;
    std::uint32_t slot = kNoSlot;  // the slot of a node list computed once
    ValueRef held{XPathValue()};
};

void evaluateOperand(const Expr& expr, const EvalContext& context, Operand& out) {
    switch (expr.kind) {
        case ExprKind::Number: out.scalar = ScalarRef::ofNumber(static_cast<const NumberLiteral&>(expr).value); return;
        case ExprKind::String:
            out.scalar = ScalarRef::ofString(static_cast<const StringLiteral&>(expr).value.string());
            return;
        case ExprKind::AttributeValue:
            out.scalar = ScalarRef::ofString(
                attributeValue(context.table(), context.node, static_cast<const AttributeValue&>(expr).name));
            return;
        default: break;
    }
    out.held = evaluate(expr, context);
    if (out.held->isNodeList()) {
        out.nodes = &out.held->nodes();
        out.slot = expr.slot;
    } else {
        out.scalar = ScalarRef::of(*out.held);
    }
}

// The summary of a node list computed once per query, made when the list is
// compared a second time (one comparison is cheaper node by node), or null.
const NodeSetSummary* summaryOf(const Operand& operand, BinaryOp op, QueryState& query) {
    if (operand.slot == kNoSlot) return nullptr;
    QueryState::Slot& slot = query.slot(operand.slot);
    if (slot.summary == nullptr && ++slot.comparisons >= 2)
        slot.summary = std::make_unique<NodeSetSummary>(query.table, *operand.nodes, op, query.poller);
    return slot.summary.get();
}

// Some node m of the list with compareScalars(op, value, m) (value on the left).
bool anyNodeMatches(BinaryOp op, const ScalarRef& value, const NodeList& nodes, QueryState& query) {
    std::string buffer;
    for (const NodeIndex m : nodes) {
        query.poller.tick();
        if (compareScalars(op, value, nodeScalar(query.table, m, buffer))) return true;
    }
    return false;
}

// Existential over node lists, the left value always the first argument:
// true at the first node, or pair of nodes, that compares true.
bool compareOperands(BinaryOp op, const Operand& left, const Operand& right, QueryState& query) {
    if (left.nodes == nullptr && right.nodes == nullptr) return compareScalars(op, left.scalar, right.scalar);
    if (left.nodes == nullptr) {
        if (const NodeSetSummary* summary = summaryOf(right, op, query)) return summary->anyMatches(left.scalar);
        return anyNodeMatches(op, left.scalar, *right.nodes, query);
    }
    const BinaryOp swapped = mirrored(op);
    if (right.nodes == nullptr) {
        if (const NodeSetSummary* summary = summaryOf(left, swapped, query)) return summary->anyMatches(right.scalar);
        return anyNodeMatches(swapped, right.scalar, *left.nodes, query);
    }
    std::string buffer;
    if (const NodeSetSummary* summary = summaryOf(right, op, query)) {
        for (const NodeIndex n : *left.nodes) {
            query.poller.tick();
            if (summary->anyMatches(nodeScalar(query.table, n, buffer))) return true;
        }
        return false;
    }
    if (const NodeSetSummary* summary = summaryOf(left, swapped, query)) {
        for (const NodeIndex m : *right.nodes) {
            query.poller.tick();
            if (summary->anyMatches(nodeScalar(query.table, m, buffer))) return true;
        }
        return false;
    }
    for (const NodeIndex n : *left.nodes) {
        const ScalarRef leftScalar = nodeScalar(query.table, n, buffer);
        if (anyNodeMatches(op, leftScalar, *right.nodes, query)) return true;
    }
    return false;
}

}  // namespace

bool evaluateComparison(const BinaryExpr& comparison, const EvalContext& context) {
    Operand left;
    Operand right;
    evaluateOperand(*comparison.left, context, left);
    evaluateOperand(*comparison.right, context, right);
    return compareOperands(comparison.op, left, right, context.query);
}

// ---- NodeSetSummary

NodeSetSummary::NodeSetSummary(const NodeTable& table, const NodeList& nodes, BinaryOp op, InterruptPoller& poller)
    : op_(op) {
    const bool keepSets = op == BinaryOp::Equal;
    for (const NodeIndex node : nodes) {
        poller.tick();
        std::string buffer;
        std::string_view text = nodeStringView(table, node, buffer);
        if (text.data() == buffer.data()) text = assembled_.emplace_back(std::move(buffer));
        double value = 0.0;
        if (tryParseDouble(text, value) == NumberParse::Ok) {
            numbers_.add(value, keepSets);
        } else {
            nonNumericTexts_.add(text, keepSets);
        }
        allTexts_.add(text, false);  // equal texts are both numeric or both not: Equal asks the other two
    }
}

bool NodeSetSummary::anyMatches(const ScalarRef& value) const {
    std::string storage;
    double number = 0.0;
    if (!scalarNumber(value, number)) {
        // A text that reads as no number compares as text with every node.
        const std::string_view text = scalarText(value, storage);
        return op_ == BinaryOp::Equal ? nonNumericTexts_.any(op_, text) : allTexts_.any(op_, text);
    }
    // A number compares as a number with the nodes that read as numbers, as
    // text with the others.
    if (numbers_.any(op_, number)) return true;
    return nonNumericTexts_.count != 0 && nonNumericTexts_.any(op_, scalarText(value, storage));
}

void NodeSetSummary::Numbers::add(double value, bool keepSet) {
    ++count;
    if (std::isnan(value)) {
        hasNaN = true;
        return;
    }
    if (ordered++ == 0) {
        min = max = value;
    } else {
        allEqual = allEqual && value == min;
        min = std::fmin(min, value);
        max = std::fmax(max, value);
    }
    if (keepSet) values.insert(value == 0.0 ? 0.0 : value);
}

bool NodeSetSummary::Numbers::any(BinaryOp op, double value) const {
    if (count == 0) return false;
    switch (op) {
        case BinaryOp::Equal: return values.count(value == 0.0 ? 0.0 : value) != 0;  // NaN finds nothing
        case BinaryOp::NotEqual: return std::isnan(value) || hasNaN || !allEqual || ordered == 0 || min != value;
        case BinaryOp::Less: return ordered != 0 && value < max;
        case BinaryOp::LessEqual: return ordered != 0 && value <= max;
        case BinaryOp::Greater: return ordered != 0 && value > min;
        case BinaryOp::GreaterEqual: return ordered != 0 && value >= min;
        default: return false;
    }
}

void NodeSetSummary::Texts::add(std::string_view text, bool keepSet) {
    if (count++ == 0) {
        min = max = text;
    } else {
        allEqual = allEqual && text == min;
        if (text < min) min = text;
        if (text > max) max = text;
    }
    if (keepSet) values.insert(text);
}

bool NodeSetSummary::Texts::any(BinaryOp op, std::string_view text) const {
    if (count == 0) return false;
    switch (op) {
        case BinaryOp::Equal: return values.count(text) != 0;
        case BinaryOp::NotEqual: return !allEqual || min != text;
        case BinaryOp::Less: return text < max;
        case BinaryOp::LessEqual: return text <= max;
        case BinaryOp::Greater: return text > min;
        case BinaryOp::GreaterEqual: return text >= min;
        default: return false;
    }
}

}  // namespace tarnwick::xpath
