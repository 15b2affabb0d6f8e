// The four kinds of value a predicate computes with, and their conversions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document/node_table.hpp"
#include "xpath/operators.hpp"

namespace tarnwick::xpath {

using NodeList = std::vector<NodeIndex>;

class XPathValue {
public:
    enum class Kind : std::uint8_t { NodeList, String, Number, Boolean };

    XPathValue() = default;  // the empty node list
    static XPathValue ofNodes(NodeList nodes) { return XPathValue(std::in_place_index<0>, std::move(nodes)); }
    static XPathValue ofString(std::string text) { return XPathValue(std::in_place_index<1>, std::move(text)); }
    static XPathValue ofNumber(double number) { return XPathValue(std::in_place_index<2>, number); }
    static XPathValue ofBoolean(bool boolean) { return XPathValue(std::in_place_index<3>, boolean); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNodeList() const { return kind() == Kind::NodeList; }
    bool isNumber() const { return kind() == Kind::Number; }

    const NodeList& nodes() const { return std::get<0>(value_); }
    NodeList& nodes() { return std::get<0>(value_); }
    const std::string& string() const { return std::get<1>(value_); }
    double number() const { return std::get<2>(value_); }
    bool boolean() const { return std::get<3>(value_); }

private:
    template <std::size_t index, typename Value>
    XPathValue(std::in_place_index_t<index> kind, Value&& value) : value_(kind, std::forward<Value>(value)) {}

    std::variant<NodeList, std::string, double, bool> value_;
};

// A value that is not a node list, its text seen where it lies: comparisons
// read attribute values and literals this way without copying them.
struct ScalarRef {
    enum class Kind : std::uint8_t { String, Number, Boolean };
    Kind kind = Kind::String;
    std::string_view text;  // String only
    double number = 0.0;    // Number only
    bool boolean = false;   // Boolean only

    static ScalarRef ofString(std::string_view text) { return {Kind::String, text, 0.0, false}; }
    static ScalarRef ofNumber(double number) { return {Kind::Number, {}, number, false}; }
    static ScalarRef ofBoolean(bool boolean) { return {Kind::Boolean, {}, 0.0, boolean}; }
    // A value that is no node list, seen in place.
    static ScalarRef of(const XPathValue& value);
};

enum class NumberParse : std::uint8_t { Ok, NoNumber, OutOfRange };

// Text to double by strtod rules in the C locale, whatever locale the process
// has set: leading white space skipped, longest numeric prefix converted.
NumberParse tryParseDouble(std::string_view text, double& value);

// tryParseDouble that throws std::invalid_argument when there is no numeric
// prefix and std::out_of_range on a range error.
double parseDouble(std::string_view text);

// The number a string stands for: trimmed of space, tab, line feed and
// carriage return, then read by tryParseDouble; NaN when that fails.
double textToNumber(std::string_view text);

// Integral values without a point, others with six decimals; NaN, Infinity, -Infinity.
std::string formatNumber(double value);

std::string nodeStringValue(const NodeTable& table, NodeIndex index);
// The same string, seen in place when it is one stored value (a text, CDATA
// or attribute record, or an element holding just one text), otherwise
// assembled in storage.
std::string_view nodeStringView(const NodeTable& table, NodeIndex index, std::string& storage);
std::string valueToString(const XPathValue& value, const NodeTable& table);
double valueToNumber(const XPathValue& value, const NodeTable& table);
bool valueToBoolean(const XPathValue& value);

// The number a scalar stands for in a comparison, if it reads as one: a
// number is itself, a boolean ("true", "false") never reads as one.
bool scalarNumber(const ScalarRef& value, double& number);
// The text a scalar stands for in a comparison; storage holds it when made.
std::string_view scalarText(const ScalarRef& value, std::string& storage);

// The comparison of two values that are no node lists: as numbers when both
// read as numbers, otherwise as byte strings. Any other operator gives false.
bool compareScalars(BinaryOp op, const ScalarRef& left, const ScalarRef& right);

}  // namespace tarnwick::xpath
