// Temporary: the previous XPath front end, kept only until the differential test has passed.
#include "xpath/legacy/evaluator.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "document/text_content.hpp"
#include "runtime/interruption.hpp"
#include "text/byte_classes.hpp"
#include "xpath/legacy/query.hpp"
#include "xpath/legacy/scalar_compare.hpp"

namespace tarnwick::legacy_xpath {
namespace {

// The poller of the query running on this thread: one for the whole query, so
// that the units of paths nested in predicates add up.
thread_local InterruptPoller* queryInterrupts = nullptr;

// Does nothing when no QueryScope is active on this thread, so evaluatePredExpr and evaluateXPath
// can also run outside a query, only without polling. Scans over a subtree's index range charge
// its whole length in one call; the loops over context nodes and candidates charge one unit per
// turn.
void tickQuery(std::uint32_t units = 1) {
    if (queryInterrupts != nullptr) queryInterrupts->tick(units);
}

// The outermost scope on a thread installs its own poller. An inner scope finds previous_ already
// set, leaves that poller in place and puts the same pointer back at its end. While installed,
// queryInterrupts points into this object, so the scope must outlive the whole evaluation and must
// not be copied.
class QueryScope {
public:
    QueryScope() : previous_(queryInterrupts) {
        if (previous_ == nullptr) queryInterrupts = &poller_;
    }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;
    ~QueryScope() { queryInterrupts = previous_; }

private:
    InterruptPoller* previous_;
    InterruptPoller poller_;
};

// ---- node tests -------------------------------------------------------------

bool hasName(const NodeRecord& record, const std::string& name) {
    // The lengths are compared first so that memcmp reads exactly that many bytes of both names.
    // An empty name skips the call, because memcmp must not be handed a null pointer even for a
    // count of zero.
    return record.nameLength == name.size() &&
           (name.empty() || std::memcmp(record.name, name.data(), name.size()) == 0);
}

// The kind is tested before the name, so "*" means any element here, not any node. The attribute
// axis cannot use this test, which turns attributes away, and calls hasName itself.
bool isElementMatch(const NodeRecord& record, const Step& step) {
    if (record.kind != NodeKind::Element) return false;
    return step.nodeTest == NodeTestKind::Wildcard || hasName(record, step.nodeName);
}

// What a step's node test accepts on the child axis.
bool matchesChild(const NodeRecord& record, const Step& step) {
    switch (step.nodeTest) {
        case NodeTestKind::Name:
        case NodeTestKind::Wildcard: return isElementMatch(record, step);
        case NodeTestKind::Text: return isCharacterData(record.kind);
        case NodeTestKind::Comment: return record.kind == NodeKind::Comment;
        // Accepts whatever record it is given, attributes included. Callers that scan an index
        // range therefore have to drop attribute records before asking.
        case NodeTestKind::AnyNode: return true;
    }
    return false;
}

// The descendant axes answer as the child axis, except comment().
bool matchesDescendant(const NodeRecord& record, const Step& step) {
    // Applies to the descendant axes only when they are walked by collectCandidates. A "//"
    // followed by a child step goes through evaluateChildrenOfDescendants, which asks matchesChild
    // and so does find comments.
    return step.nodeTest != NodeTestKind::Comment && matchesChild(record, step);
}

// The self, parent, ancestor and sibling axes answer names, "*" and node().
bool matchesOther(const NodeRecord& record, const Step& step) {
    switch (step.nodeTest) {
        case NodeTestKind::Name:
        case NodeTestKind::Wildcard: return isElementMatch(record, step);
        case NodeTestKind::AnyNode: return true;
        default: return false;
    }
}

// ---- predicates -------------------------------------------------------------

// A number predicate keeps the candidate whose position is its truncation.
bool positionMatches(double number, std::uint64_t position) {
    // The lower bound is written as a negation so that NaN, which fails every ordered comparison,
    // is refused as well. The upper bound is 2^64: converting a double that large to a 64-bit
    // integer is undefined. So 2.7 keeps position 2, while 0.5 and -1 keep nothing.
    if (!(number >= 1.0) || number >= 18446744073709551616.0) return false;
    return static_cast<std::uint64_t>(number) == position;
}

// The candidate is the only context node, so a relative path inside a predicate starts at it. With
// compiledPath set the text is not read again; without it pathText is compiled anew on every call,
// that is, once per candidate.
NodeList evaluatePathExpr(const XPathPredExpr& expr, const EvalContext& context) {
    if (expr.compiledPath) return evaluateQuery(context.table, &context.node, 1, *expr.compiledPath);
    return evaluateXPath(context.table, NodeList{context.node}, expr.pathText);
}

// One side of a comparison. Attribute values and literals are seen in place;
// other values are computed and, when they are text, owned here.
struct Operand {
    bool isNodeList = false;
    NodeList nodes;
    ScalarRef scalar;
    std::string storage;

    Operand() = default;
    Operand(const Operand&) = delete;  // scalar may point into storage
    Operand& operator=(const Operand&) = delete;
};

// Fills out with a view of the value wherever the text already exists, in the tree or in the node
// table, and falls back to evaluatePredExpr for the rest. The views are valid only while expr, the
// table and out itself stay alive. out must be freshly constructed, since isNodeList is set here
// but never cleared.
void evaluateOperand(const XPathPredExpr& expr, const EvalContext& context, Operand& out) {
    switch (expr.kind) {
        case PredExprKind::Number: out.scalar = ScalarRef::ofNumber(expr.number); return;
        case PredExprKind::String: out.scalar = ScalarRef::ofString(expr.literal); return;
        case PredExprKind::Attribute:
            if (expr.literal != "*") {
                out.scalar = ScalarRef::ofString(attributeValue(context.table, context.node, expr.literal));
                return;
            }
            break;
        case PredExprKind::Path:
            out.isNodeList = true;
            out.nodes = evaluatePathExpr(expr, context);
            return;
        default: break;
    }
    // Reached by "*" attributes, function calls, negation and binary expressions. The value is a
    // local, so lists and strings are moved into out before it goes away.
    XPathValue value = evaluatePredExpr(expr, context);
    switch (value.index()) {
        case 0:
            out.isNodeList = true;
            out.nodes = std::move(std::get<NodeList>(value));
            return;
        case 1:
            // The view is taken from storage after the move, not from value before it: a short
            // string may keep its characters inside the string object itself, so moving it can
            // change their address.
            out.storage = std::move(std::get<std::string>(value));
            out.scalar = ScalarRef::ofString(out.storage);
            return;
        case 2: out.scalar = ScalarRef::ofNumber(std::get<double>(value)); return;
        default: out.scalar = ScalarRef::ofBoolean(std::get<bool>(value)); return;
    }
}

// A node in a comparison stands as its string-value; buffer holds it when it
// has to be assembled from the text below an element.
ScalarRef nodeScalar(const NodeTable& table, NodeIndex node, std::string& buffer) {
    // Attributes and character data are viewed in place. For other kinds the text is assembled in
    // buffer, and the returned view holds only until that buffer is next written to or destroyed.
    const NodeKind kind = table[node].kind;
    if (kind == NodeKind::Attribute || isCharacterData(kind)) return ScalarRef::ofString(nodeValue(table, node));
    buffer.clear();
    appendTextContent(table, node, buffer);
    return ScalarRef::ofString(buffer);
}

// Existential over node lists, the left value always the first argument.
bool compareOperands(BinaryOp op, const Operand& left, const Operand& right, const NodeTable& table) {
    // With a list on either side, one matching node or pair is enough and ends the search. An
    // empty list therefore makes each operator false, "!=" included: b != 'x' does not hold for a
    // candidate without any b.
    if (!left.isNodeList && !right.isNodeList) return compareScalars(op, left.scalar, right.scalar);
    std::string leftBuffer;
    std::string rightBuffer;
    if (!left.isNodeList) {
        for (NodeIndex m : right.nodes) {
            if (compareScalars(op, left.scalar, nodeScalar(table, m, rightBuffer))) return true;
        }
        return false;
    }
    if (!right.isNodeList) {
        for (NodeIndex n : left.nodes) {
            if (compareScalars(op, nodeScalar(table, n, leftBuffer), right.scalar)) return true;
        }
        return false;
    }
    // leftScalar stays in use through the whole inner loop while nodeScalar rewrites the right
    // buffer for each m. With one shared buffer the left text would be overwritten by the first
    // right node.
    for (NodeIndex n : left.nodes) {
        const ScalarRef leftScalar = nodeScalar(table, n, leftBuffer);
        for (NodeIndex m : right.nodes) {
            if (compareScalars(op, leftScalar, nodeScalar(table, m, rightBuffer))) return true;
        }
    }
    return false;
}

// Needs exactly two operands; both callers test the count and the operator first. Both sides are
// computed in full before anything is compared, even if one turns out to be an empty list.
bool evaluateComparison(const XPathPredExpr& expr, const EvalContext& context) {
    Operand left;
    Operand right;
    evaluateOperand(*expr.operands[0], context, left);
    evaluateOperand(*expr.operands[1], context, right);
    return compareOperands(expr.op, left, right, context.table);
}

// Works on operands that are already computed, so "and" and "or" do not short-circuit: the right
// side has been evaluated whatever the left one gave. Comparisons never arrive here, as
// evaluateBinary sends them to evaluateComparison. The in_place_index forms fix which alternative
// is built, because callers decide by value.index().
XPathValue applyOperator(BinaryOp op, const XPathValue& left, const XPathValue& right, const NodeTable& table) {
    switch (op) {
        case BinaryOp::And: {
            const bool l = valueToBoolean(left);
            const bool r = valueToBoolean(right);
            return XPathValue(std::in_place_index<3>, l && r);
        }
        case BinaryOp::Or: {
            const bool l = valueToBoolean(left);
            const bool r = valueToBoolean(right);
            return XPathValue(std::in_place_index<3>, l || r);
        }
        default: break;
    }
    const double l = valueToNumber(left, table);
    const double r = valueToNumber(right, table);
    double result = 0.0;
    switch (op) {
        case BinaryOp::Add: result = l + r; break;
        case BinaryOp::Subtract: result = l - r; break;
        case BinaryOp::Multiply: result = l * r; break;
        case BinaryOp::Divide: result = r == 0.0 ? std::numeric_limits<double>::infinity() : l / r; break;
        // The result takes the sign of the left operand: -5 and 2 give -1. A zero right operand
        // gives NaN.
        case BinaryOp::Modulo: result = std::fmod(l, r); break;
        default: break;
    }
    return XPathValue(std::in_place_index<2>, result);
}

// Comparisons are left out because they need the unevaluated operands for evaluateOperand. The
// operand count is part of the test because the walk in evaluateBinary goes on to read operands[0]
// and operands[1] without checking again.
bool isChainLink(const XPathPredExpr& expr) {
    return expr.kind == PredExprKind::Binary && expr.operands.size() == 2 && !isComparison(expr.op);
}

// A chain such as a or b or c is a left-deep tree; it is walked down its left
// spine once and then evaluated bottom-up, so its length costs no stack.
XPathValue evaluateBinary(const XPathPredExpr& expr, const EvalContext& context) {
    // A node without its two operands yields the empty string instead of reading past the vector.
    if (expr.operands.size() != 2) return XPathValue(std::in_place_index<1>);
    if (isComparison(expr.op)) return XPathValue(std::in_place_index<3>, evaluateComparison(expr, context));
    constexpr std::size_t kInline = 32;
    const XPathPredExpr* inlineSpine[kInline];
    std::vector<const XPathPredExpr*> longSpine;
    std::size_t length = 0;
    const XPathPredExpr* node = &expr;
    // The spine is recorded from the root downwards. For 1 + 2 - 3 the root is the subtraction, so
    // spine[0] is "-", spine[1] is "+", and node stops at the number 1.
    for (; isChainLink(*node); node = node->operands[0].get()) {
        if (length < kInline) {
            inlineSpine[length] = node;
        } else {
            // The first 32 links stay in the local array, so common expressions allocate nothing.
            // The 33rd link copies those 32 over once, and from then on longSpine holds the
            // complete spine.
            if (longSpine.empty()) longSpine.assign(inlineSpine, inlineSpine + kInline);
            longSpine.push_back(node);
        }
        ++length;
    }
    const XPathPredExpr* const* spine = length <= kInline ? inlineSpine : longSpine.data();
    // This call cannot come back to the same node: expr is itself a link here, so node lies at
    // least one level below it. The loop then runs from the deepest link to the root. In 1 + 2 - 3
    // the value goes from 1 to 3 at "+", then to 0 at "-".
    XPathValue value = evaluatePredExpr(*node, context);
    for (std::size_t i = length; i-- > 0;) {
        const XPathValue right = evaluatePredExpr(*spine[i]->operands[1], context);
        value = applyOperator(spine[i]->op, value, right, context.table);
    }
    return value;
}

// Whether one predicate keeps the candidate of the context.
bool keepsCandidate(const XPathPredExpr& expr, const EvalContext& context) {
    switch (expr.kind) {
        case PredExprKind::Number: return positionMatches(expr.number, context.position);
        case PredExprKind::String: return !expr.literal.empty();
        // A named attribute is judged by its text, so one with an empty value does not keep the
        // candidate. "*" asks only whether the node has an attribute at all, whatever the value.
        case PredExprKind::Attribute:
            if (expr.literal == "*") return context.table[context.node].firstAttribute != kNoNode;
            return !attributeValue(context.table, context.node, expr.literal).empty();
        case PredExprKind::Path: return !evaluatePathExpr(expr, context).empty();
        case PredExprKind::Binary:
            if (expr.operands.size() == 2 && isComparison(expr.op)) return evaluateComparison(expr, context);
            break;
        default: break;
    }
    const XPathValue value = evaluatePredExpr(expr, context);
    // A computed number is a position, not a truth value: [1 + 1] keeps the second candidate. This
    // test has to come before valueToBoolean, which would otherwise decide about the number.
    if (value.index() == 2) return positionMatches(std::get<double>(value), context.position);
    return valueToBoolean(value);
}

// Each predicate works on the survivors of the one before it, so positions and size are counted
// afresh every time. With five candidates, a first predicate that keeps the 2nd and 4th leaves the
// next one seeing positions 1 and 2 of size 2.
void filterCandidates(const NodeTable& table, const Step& step, NodeList& candidates) {
    for (const PredExprPtr& predicate : step.predicates) {
        const std::size_t size = candidates.size();
        if (size == 0) return;
        if (predicate->kind == PredExprKind::Number) {
            // Only one position can match; the others need no evaluation.
            const double number = predicate->number;
            std::size_t kept = 0;
            // The bounds also refuse NaN and keep the index inside the list. With three candidates
            // 3.9 is below 4, truncates to 3 and picks index 2; 4.0 fails and the list becomes
            // empty.
            if (number >= 1.0 && number < static_cast<double>(size) + 1.0) {
                candidates[0] = candidates[static_cast<std::size_t>(number) - 1];
                kept = 1;
            }
            candidates.resize(kept);
            continue;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size; ++i) {
            tickQuery();
            const EvalContext context{table, candidates[i], i + 1, size};
            // Survivors are packed to the front of the same list. kept never runs ahead of i, so
            // no candidate is overwritten before it has been looked at.
            if (keepsCandidate(*predicate, context)) candidates[kept++] = candidates[i];
        }
        candidates.resize(kept);
    }
}

// ---- axes -------------------------------------------------------------------

// Receives candidates until it holds as many as were asked for.
class CandidateSink {
public:
    CandidateSink(NodeList& list, std::size_t wanted) : list_(list), remaining_(wanted) {}
    // Adds a candidate; true once no more are wanted.
    bool add(NodeIndex index) {
        // Must not be called on a full sink: remaining_ is unsigned, and decrementing it from zero
        // would wrap round to a huge count. That is why collectCandidates tests full() on entry
        // and returns as soon as this yields true.
        list_.push_back(index);
        return --remaining_ == 0;
    }
    bool full() const { return remaining_ == 0; }

private:
    NodeList& list_;
    std::size_t remaining_;
};

// Appends the candidates of one context node, in axis order, to out, stopping
// once out has taken as many as it wants.
void collectCandidates(const NodeTable& table, NodeIndex node, const Step& step, CandidateSink& out) {
    // Covers a sink that wanted nothing from the start, as for a step whose first predicate is
    // [0].
    if (out.full()) return;
    const NodeRecord& self = table[node];
    switch (step.axis) {
        case Axis::Child:
            for (NodeIndex c = self.firstChild; c != kNoNode; c = table[c].nextSibling) {
                if (matchesChild(table[c], step) && out.add(c)) return;
            }
            return;
        case Axis::DescendantOrSelf:
            // The node itself goes in before its descendants, which keeps the candidates in
            // document order and makes it position 1 when it matches. The rest is the descendant
            // axis unchanged.
            if (matchesDescendant(self, step) && out.add(node)) return;
            [[fallthrough]];
        case Axis::Descendant: {
            // A subtree is the index range after its node, in document order.
            if (self.firstChild == kNoNode) return;
            const NodeIndex end = subtreeEnd(table, node);
            // The whole range is charged before the scan starts, even if the sink ends it after a
            // few nodes.
            tickQuery(end - node);
            for (NodeIndex d = node + 1; d < end; ++d) {
                const NodeRecord& record = table[d];
                // Attribute records can lie in the same index range but are not descendants, and
                // node() would accept them, so they are dropped first.
                if (record.kind != NodeKind::Attribute && matchesDescendant(record, step) && out.add(d)) return;
            }
            return;
        }
        case Axis::Parent: {
            const NodeIndex parent = parentOf(table, node);
            if (parent != kNoNode && matchesOther(table[parent], step)) out.add(parent);
            return;
        }
        case Axis::Self:
            if (matchesOther(self, step)) out.add(node);
            return;
        case Axis::Attribute:
            if (step.nodeTest != NodeTestKind::Name && step.nodeTest != NodeTestKind::Wildcard) return;
            for (NodeIndex a = self.firstAttribute; a != kNoNode; a = table[a].nextSibling) {
                if ((step.nodeTest == NodeTestKind::Wildcard || hasName(table[a], step.nodeName)) && out.add(a)) return;
            }
            return;
        case Axis::AncestorOrSelf:
            if (matchesOther(self, step) && out.add(node)) return;
            [[fallthrough]];
        case Axis::Ancestor:
            // Walks upwards, so the nearest ancestor comes first: [1] is the parent, or the
            // nearest one that passes the node test.
            for (NodeIndex a = parentOf(table, node); a != kNoNode; a = parentOf(table, a)) {
                if (matchesOther(table[a], step) && out.add(a)) return;
            }
            return;
        case Axis::FollowingSibling:
            for (NodeIndex s = self.nextSibling; s != kNoNode; s = table[s].nextSibling) {
                if (matchesOther(table[s], step) && out.add(s)) return;
            }
            return;
        case Axis::PrecedingSibling: {
            const NodeIndex parent = parentOf(table, node);
            if (parent == kNoNode) return;
            for (NodeIndex s = table[parent].firstChild; s != kNoNode && s != node; s = table[s].nextSibling) {
                if (matchesOther(table[s], step) && out.add(s)) return;
            }
            return;
        }
    }
}

// A step whose first predicate is a number keeps at most the candidate at
// that position, so no candidate after it needs to be gathered: "[1]" after a
// sibling axis then costs one step per context node instead of all siblings.
std::size_t candidatesNeeded(const Step& step) {
    constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    if (step.predicates.empty() || step.predicates.front()->kind != PredExprKind::Number) return kAll;
    const double position = step.predicates.front()->number;
    // Zero, negative numbers, fractions below 1 and NaN match no position, so nothing is gathered
    // at all.
    if (!(position >= 1.0)) return 0;
    // Keeps the conversion below well inside the range of a 64-bit size_t. Gathering everything is
    // still correct here, because filterCandidates applies the number again.
    if (position >= 9.0e18) return kAll;
    return static_cast<std::size_t>(position);
}

// Results are appended in the order of the context nodes and not deduplicated: the parent step
// from two siblings lists their parent twice. With predicates, each context node gets its own
// candidate list, because positions count within one context node and not across the whole result.
NodeList evaluateStep(const NodeTable& table, const NodeList& context, const Step& step) {
    NodeList result;
    if (step.predicates.empty()) {
        for (NodeIndex node : context) {
            tickQuery();
            CandidateSink sink(result, std::numeric_limits<std::size_t>::max());
            collectCandidates(table, node, step, sink);
        }
        return result;
    }
    NodeList candidates;
    const std::size_t needed = candidatesNeeded(step);
    for (NodeIndex node : context) {
        tickQuery();
        candidates.clear();
        // A new sink for each context node restarts the count; a shared one would be full after
        // the first node that filled it.
        CandidateSink sink(candidates, needed);
        collectCandidates(table, node, step, sink);
        filterCandidates(table, step, candidates);
        result.insert(result.end(), candidates.begin(), candidates.end());
    }
    return result;
}

// descendant-or-self::node() without predicates, the step that "//" makes.
bool isPlainDescendantOrSelf(const Step& step) {
    return step.axis == Axis::DescendantOrSelf && step.nodeTest == NodeTestKind::AnyNode && step.predicates.empty();
}

// "//x" taken literally lists every node of a subtree and then walks the
// children of each. The same nodes in the same order come from one scan of
// the subtree's index range: each match belongs to its parent's block, the
// parents in document order and each block in sibling order. Predicates see
// one parent's children at a time, as they would on the child axis.
NodeList evaluateChildrenOfDescendants(const NodeTable& table, const NodeList& context, const Step& child) {
    NodeList result;
    std::vector<std::pair<NodeIndex, NodeIndex>> matches;  // (parent, node)
    NodeList block;
    for (const NodeIndex node : context) {
        // A node without children contributes no matches, so its range need not be scanned.
        if (table[node].firstChild == kNoNode) continue;
        matches.clear();
        bool parentsInOrder = true;
        const NodeIndex end = subtreeEnd(table, node);
        tickQuery(end - node);
        for (NodeIndex d = node + 1; d < end; ++d) {
            const NodeRecord& record = table[d];
            if (record.kind == NodeKind::Attribute || !matchesChild(record, child)) continue;
            const NodeIndex parent = parentOf(table, d);
            // Index order follows the tree depth first, so a parent's block is interrupted by the
            // blocks of its children. Take node 1 with children 2 and 4, and 3 below 2: "*"
            // collects (1,2), (2,3), (1,4). The last pair steps back from parent 2 to 1; sorting
            // gives (1,2), (1,4), (2,3) and thus the result 2, 4, 3.
            if (!matches.empty() && parent < matches.back().first) parentsInOrder = false;
            matches.emplace_back(parent, d);
        }
        // Siblings are already in index order, so sorting the pairs keeps each block as it was.
        if (!parentsInOrder) std::sort(matches.begin(), matches.end());
        if (child.predicates.empty()) {
            for (const auto& match : matches) result.push_back(match.second);
            continue;
        }
        // Each turn takes one run of pairs with the same parent, which the order established above
        // has made contiguous. first is always below matches.size() here, so the inner loop takes
        // at least one pair and the outer one advances.
        for (std::size_t first = 0; first < matches.size();) {
            std::size_t last = first;
            block.clear();
            while (last < matches.size() && matches[last].first == matches[first].first)
                block.push_back(matches[last++].second);
            filterCandidates(table, child, block);
            result.insert(result.end(), block.begin(), block.end());
            first = last;
        }
    }
    return result;
}

NodeList evaluateBranch(const NodeTable& table, const NodeIndex* context, std::size_t contextSize,
                        const LocationPath& path) {
    // An absolute path drops the given context and starts at the document node, also inside a
    // predicate, where the context would be the candidate.
    NodeList start = path.absolute ? NodeList{kDocumentNode} : NodeList(context, context + contextSize);
    return evaluateSteps(table, std::move(start), path);
}

}  // namespace

// ---- entry points -----------------------------------------------------------

XPathValue evaluatePredExpr(const XPathPredExpr& expr, const EvalContext& context) {
    switch (expr.kind) {
        case PredExprKind::Number: return XPathValue(std::in_place_index<2>, expr.number);
        case PredExprKind::String: return XPathValue(std::in_place_index<1>, expr.literal);
        case PredExprKind::Negate: {
            if (expr.operands.empty()) return XPathValue(std::in_place_index<2>, -0.0);
            const XPathValue operand = evaluatePredExpr(*expr.operands[0], context);
            return XPathValue(std::in_place_index<2>, -valueToNumber(operand, context.table));
        }
        case PredExprKind::Attribute:
            if (expr.literal == "*")
                return XPathValue(std::in_place_index<3>, context.table[context.node].firstAttribute != kNoNode);
            return XPathValue(std::in_place_index<1>, attributeValue(context.table, context.node, expr.literal));
        case PredExprKind::Path: return XPathValue(std::in_place_index<0>, evaluatePathExpr(expr, context));
        case PredExprKind::Binary: return evaluateBinary(expr, context);
        case PredExprKind::FunctionCall: {
            const XPathFunction function = lookupFunction(expr.functionName);
            // An unknown name is no error: the call yields the empty string and its arguments are
            // not evaluated.
            if (function == nullptr) return XPathValue(std::in_place_index<1>);
            return function(expr.operands, context);
        }
    }
    return XPathValue(std::in_place_index<1>);
}

std::vector<std::string_view> splitUnion(std::string_view text) {
    std::vector<std::string_view> pieces;
    if (text.find('|') == std::string_view::npos) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    long depth = 0;
    char quote = '\0';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // While a quote is open, only the same quote character ends it; brackets, bars and the
        // other quote are plain text. So a[@k='|']|b splits only at the second bar, into a[@k='|']
        // and b.
        if (quote != '\0') {
            if (c == quote) quote = '\0';
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '|' && depth == 0) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last split is always added, so the result is never empty; a trailing "|"
    // gives an empty last piece. The pieces are views into text and must not outlive it.
    pieces.push_back(text.substr(start));
    return pieces;
}

CompiledQuery compileQuery(std::string_view text, unsigned depth) {
    CompiledQuery query;
    const std::vector<std::string_view> pieces = splitUnion(text);
    // A single piece is compiled as it stands and always gives one branch, which evaluateQuery
    // relies on when it takes branches.front().
    if (pieces.size() == 1) {
        query.branches.push_back(compileLocationPath(text, depth));
        return query;
    }
    // Stays set however many branches survive. "a|" leaves one branch but is still evaluated as a
    // union, so its result is sorted and free of duplicates; "|" alone leaves none and selects
    // nothing.
    query.isUnion = true;
    for (std::string_view piece : pieces) {
        const std::string_view stripped = stripXPathSpace(piece);
        if (!stripped.empty()) query.branches.push_back(compileLocationPath(stripped, depth));
    }
    return query;
}

NodeList evaluateSteps(const NodeTable& table, NodeList context, const LocationPath& path) {
    const std::vector<Step>& steps = path.steps;
    for (std::size_t i = 0; i < steps.size() && !context.empty(); ++i) {
        // Both steps are consumed together, hence the extra increment. The shortcut applies only
        // when a child step follows: "//" before an attribute step runs literally, one step at a
        // time. An empty context ends the loop early, since no step can add nodes to it.
        if (i + 1 < steps.size() && isPlainDescendantOrSelf(steps[i]) && steps[i + 1].axis == Axis::Child) {
            context = evaluateChildrenOfDescendants(table, context, steps[i + 1]);
            ++i;
        } else {
            context = evaluateStep(table, context, steps[i]);
        }
    }
    return context;
}

NodeList evaluateQuery(const NodeTable& table, const NodeIndex* context, std::size_t contextSize,
                       const CompiledQuery& query) {
    if (!query.isUnion) return evaluateBranch(table, context, contextSize, query.branches.front());
    // The set of nodes in document order: what appending each new node and
    // sorting once would give, without the quadratic search.
    NodeList result;
    for (const LocationPath& branch : query.branches) {
        const NodeList nodes = evaluateBranch(table, context, contextSize, branch);
        result.insert(result.end(), nodes.begin(), nodes.end());
    }
    // Sorting by index puts the nodes in document order and brings equal ones next to each other,
    // which unique needs in order to find them.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

NodeList evaluateXPath(const NodeTable& table, const NodeList& context, std::string_view text) {
    const CompiledQuery query = compileQuery(text);
    return evaluateQuery(table, context.data(), context.size(), query);
}

NodeList queryDocument(const NodeTable& table, std::string_view text) {
    // The scope has to be in place before evaluation starts, so that the ticks of all steps and
    // nested predicates reach one poller.
    const QueryScope scope;
    return evaluateXPath(table, NodeList{table.root}, text);
}

std::string queryDocumentString(const NodeTable& table, std::string_view text) {
    // For a single path the first node is the first in evaluation order; for a union it is the
    // first in document order.
    const NodeList nodes = queryDocument(table, text);
    return nodes.empty() ? std::string() : nodeStringValue(table, nodes.front());
}

NodeList queryElement(const NodeTable& table, NodeIndex element, std::string_view text) {
    const QueryScope scope;
    // Calling compileLocationPath directly bypasses splitUnion, and calling evaluateSteps bypasses
    // evaluateBranch, the one place that looks at the absolute flag. Going through evaluateXPath
    // instead would change both behaviours.
    const LocationPath path = compileLocationPath(text);
    return evaluateSteps(table, NodeList{element}, path);
}

}  // namespace tarnwick::legacy_xpath
