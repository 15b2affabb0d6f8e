// Running location paths and predicate expressions against a node table.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/node_table.hpp"
#include "xpath/legacy/function_table.hpp"
#include "xpath/legacy/predicate_expr.hpp"
#include "xpath/legacy/values.hpp"

namespace tarnwick::legacy_xpath {

// Evaluates one predicate tree for one candidate node.
XPathValue evaluatePredExpr(const XPathPredExpr& expr, const EvalContext& context);

// Evaluates location-path text (split at top-level "|") against a context list.
NodeList evaluateXPath(const NodeTable& table, const NodeList& context, std::string_view text);

}  // namespace tarnwick::legacy_xpath
