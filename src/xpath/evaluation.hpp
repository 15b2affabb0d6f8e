// The evaluation of predicate expressions for one candidate.
#pragma once

#include <utility>

#include "xpath/query_state.hpp"
#include "xpath/syntax.hpp"
#include "xpath/values.hpp"

namespace tarnwick::xpath {

// A value an evaluation produced, or one it borrows from a literal or from
// the query's slots, which outlive it.
class ValueRef {
public:
    ValueRef(XPathValue value) : owned_(std::move(value)) {}  // a value converts implicitly
    static ValueRef borrow(const XPathValue& value) {
        ValueRef ref{XPathValue()};
        ref.borrowed_ = &value;
        return ref;
    }

    const XPathValue& operator*() const { return borrowed_ != nullptr ? *borrowed_ : owned_; }
    const XPathValue* operator->() const { return &**this; }
    // The value to keep: moved out when owned, copied when borrowed.
    XPathValue take() && { return borrowed_ != nullptr ? *borrowed_ : std::move(owned_); }

private:
    XPathValue owned_;
    const XPathValue* borrowed_ = nullptr;
};

ValueRef evaluate(const Expr& expr, const EvalContext& context);
bool evaluateBoolean(const Expr& expr, const EvalContext& context);
double evaluateNumber(const Expr& expr, const EvalContext& context);

// Whether a predicate keeps the candidate of the context: a number keeps
// the candidate at that position, any other value by its truth.
bool keepsCandidate(const Expr& predicate, const EvalContext& context);

// A comparison, in which node lists stand for their nodes (comparison.cpp).
bool evaluateComparison(const BinaryExpr& comparison, const EvalContext& context);

}  // namespace tarnwick::xpath
