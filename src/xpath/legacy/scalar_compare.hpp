// Comparison of two values that are not node lists, reading their text in
// place: the evaluator compares attribute values and literals this way
// without copying them for every candidate.
#pragma once

#include <cstdint>
#include <string_view>

#include "xpath/legacy/predicate_expr.hpp"

namespace tarnwick::legacy_xpath {

struct ScalarRef {
    enum class Kind : std::uint8_t { String, Number, Boolean };
    Kind kind = Kind::String;
    std::string_view text;  // String only
    double number = 0.0;    // Number only
    bool boolean = false;   // Boolean only

    static ScalarRef ofString(std::string_view text) { return {Kind::String, text, 0.0, false}; }
    static ScalarRef ofNumber(double number) { return {Kind::Number, {}, number, false}; }
    static ScalarRef ofBoolean(bool boolean) { return {Kind::Boolean, {}, 0.0, boolean}; }
};

enum class NumberParse : std::uint8_t { Ok, NoNumber, OutOfRange };

// parseDouble without exceptions, for the paths that fail often.
NumberParse tryParseDouble(std::string_view text, double& value);

// The number a string stands for: trimmed of space, tab, line feed and
// carriage return, then read by parseDouble; NaN when that fails.
double textToNumber(std::string_view text);

bool compareScalars(BinaryOp op, const ScalarRef& left, const ScalarRef& right);

bool isComparison(BinaryOp op);

}  // namespace tarnwick::legacy_xpath
