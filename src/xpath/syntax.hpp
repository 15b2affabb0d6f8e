// The compiled form of a query: location paths of steps, and one node type per
// kind of predicate expression. The grammar builds it once per query; the
// evaluator only reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xpath/operators.hpp"
#include "xpath/values.hpp"

namespace tarnwick::xpath {

enum class Axis : std::uint8_t {
    Child = 0,
    Descendant = 1,
    DescendantOrSelf = 2,
    Parent = 3,
    Self = 4,
    Attribute = 5,
    Ancestor = 6,
    AncestorOrSelf = 7,
    FollowingSibling = 8,
    PrecedingSibling = 9,
};

enum class NodeTestKind : std::uint8_t {
    Name = 0,
    Wildcard = 1,
    Text = 2,
    Comment = 3,  // no document holds comments, so this test selects nothing
    AnyNode = 4,
};

class Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Step {
    Axis axis = Axis::Child;
    NodeTestKind nodeTest = NodeTestKind::Name;
    std::string nodeName;  // NodeTestKind::Name only
    std::vector<ExprPtr> predicates;
    bool predicatesMayFail = false;  // some predicate can throw for some document
};

struct LocationPath {
    bool absolute = false;
    std::vector<Step> steps;
};

// One location path, or the branches of a union.
struct PathSet {
    bool isUnion = false;
    std::vector<LocationPath> branches;
    bool readsContext = false;  // some branch is relative
    bool mayFail = false;       // some predicate of some branch can throw
};

// A query ready to run: its paths and the number of values it computes at
// most once (see Expr::slot).
struct CompiledQuery {
    PathSet paths;
    std::uint32_t slotCount = 0;
};

enum class ExprKind : std::uint8_t {
    Number,
    String,
    AttributeValue,
    AnyAttribute,
    Path,
    Negate,
    Binary,
    Call,
};

constexpr std::uint32_t kNoSlot = UINT32_MAX;

class Expr {
public:
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    virtual ~Expr() = default;

    const ExprKind kind;
    // Whether the value may differ from one candidate to the next: it reads
    // the context node, position or size, or a relative path.
    const bool readsContext;
    // Whether evaluating it can throw for some document (number() without an
    // argument on a text that is no number).
    const bool mayFail;
    // A value that reads no context is the same for every candidate: the
    // grammar gives the largest such sub-expressions a slot, and the query
    // keeps each one's value there once it has been computed.
    std::uint32_t slot = kNoSlot;

protected:
    Expr(ExprKind kind, bool readsContext, bool mayFail) : kind(kind), readsContext(readsContext), mayFail(mayFail) {}
};

struct NumberLiteral final : Expr {
    explicit NumberLiteral(double value) : Expr(ExprKind::Number, false, false), value(value) {}
    const double value;
};

struct StringLiteral final : Expr {
    explicit StringLiteral(std::string text)
        : Expr(ExprKind::String, false, false), value(XPathValue::ofString(std::move(text))) {}
    const XPathValue value;
};

// "@name": the attribute's value as a string, empty when it is missing.
struct AttributeValue final : Expr {
    explicit AttributeValue(std::string name) : Expr(ExprKind::AttributeValue, true, false), name(std::move(name)) {}
    const std::string name;
};

// "@*": whether the context node has any attribute.
struct AnyAttribute final : Expr {
    AnyAttribute() : Expr(ExprKind::AnyAttribute, true, false) {}
};

// A location path evaluated from the candidate; a union when a "|" stands
// in its text outside quotes at bracket depth 0 (a quoted "[" in one of its
// bracket groups can bring the depth back there).
struct PathExpr final : Expr {
    explicit PathExpr(PathSet paths)
        : Expr(ExprKind::Path, paths.readsContext, paths.mayFail), paths(std::move(paths)) {}
    const PathSet paths;
};

struct NegateExpr final : Expr {
    explicit NegateExpr(ExprPtr operand)
        : Expr(ExprKind::Negate, operand->readsContext, operand->mayFail), operand(std::move(operand)) {}
    const ExprPtr operand;
};

struct BinaryExpr final : Expr {
    BinaryExpr(BinaryOp op, ExprPtr left, ExprPtr right)
        : Expr(ExprKind::Binary, left->readsContext || right->readsContext, left->mayFail || right->mayFail),
          op(op),
          left(std::move(left)),
          right(std::move(right)) {}
    // Takes a left-deep chain (a or b or c ...) apart one link at a time, so
    // that its length costs no stack.
    ~BinaryExpr() override;

    const BinaryOp op;
    ExprPtr left;
    ExprPtr right;
};

struct FunctionEntry;

struct CallExpr final : Expr {
    CallExpr(const FunctionEntry& function, std::vector<ExprPtr> arguments, bool readsContext, bool mayFail)
        : Expr(ExprKind::Call, readsContext, mayFail), function(function), arguments(std::move(arguments)) {}
    const FunctionEntry& function;  // bound when the call is compiled
    const std::vector<ExprPtr> arguments;
};

}  // namespace tarnwick::xpath
