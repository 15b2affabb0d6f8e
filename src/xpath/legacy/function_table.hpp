// Dispatch of function calls in predicates: a constant table from name to
// function, complete before the first query and never changed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/node_table.hpp"
#include "xpath/legacy/predicate_expr.hpp"
#include "xpath/legacy/values.hpp"

namespace tarnwick::legacy_xpath {

// The evaluation context of one predicate for one candidate.
struct EvalContext {
    const NodeTable& table;
    NodeIndex node;
    std::uint64_t position;  // 1-based
    std::uint64_t size;
};

// A function gets the call's argument trees unevaluated and evaluates only
// those it uses, in order, through evaluatePredExpr.
using XPathFunction = XPathValue (*)(const std::vector<PredExprPtr>& arguments, const EvalContext& context);

// The function of that name (compared byte for byte), or nullptr.
XPathFunction lookupFunction(std::string_view name);

}  // namespace tarnwick::legacy_xpath
