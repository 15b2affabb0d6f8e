// The four kinds of value a predicate computes with, and their conversions.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/node_table.hpp"
#include "xpath/legacy/predicate_expr.hpp"

namespace tarnwick::legacy_xpath {

using NodeList = std::vector<NodeIndex>;

// Alternative index: 0 node list, 1 string, 2 number, 3 boolean.
using XPathValue = std::variant<NodeList, std::string, double, bool>;

// Text to double by strtod rules in the C locale, whatever locale the process
// has set: leading white space skipped, longest numeric prefix converted.
// Throws std::invalid_argument when there is no numeric prefix and
// std::out_of_range on a range error.
double parseDouble(std::string_view text);

// Integral values without a point, others with six decimals; NaN, Infinity, -Infinity.
std::string formatNumber(double value);

std::string nodeStringValue(const NodeTable& table, NodeIndex index);
std::string valueToString(const XPathValue& value, const NodeTable& table);
double valueToNumber(const XPathValue& value, const NodeTable& table);
bool valueToBoolean(const XPathValue& value);
bool compareValues(BinaryOp op, const XPathValue& left, const XPathValue& right, const NodeTable& table);

}  // namespace tarnwick::legacy_xpath
