/*
 * Converts XPath values and nodes between text, number and boolean, and compares scalars. Text
 * becomes a number through a fast path for short decimals, with strtod in the C locale behind it;
 * the callers turn a failed parse into an exception, NaN or a plain false. Node lists convert
 * through the string of their first node. Comparison first tries both sides as numbers and falls
 * back to their texts. Some functions return views that borrow from their argument or from storage
 * the caller supplies, so those must outlive the view.
 */
#include "xpath/values.hpp"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <new>
#include <stdexcept>

#include "document/text_content.hpp"
#include "text/byte_classes.hpp"

namespace tarnwick::xpath {
namespace {

// An immutable "C" locale object, so that reading numbers ignores whatever
// locale the process has set. It holds no query state.
locale_t cLocale() {
    // Created once, on first use. If creation fails the null handle stays in the static, so later
    // calls throw as well.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) throw std::bad_alloc();
    return locale;
}

// Decimal digits that a double holds exactly however they are placed: up to
// this many, the digits form an exact integer and one division by an exact
// power of ten rounds once, as strtod does.
constexpr int kExactDecimalDigits = std::numeric_limits<double>::digits10;

// Plain decimals of at most kExactDecimalDigits digits that fill the whole
// text are converted here; everything else goes to strtod.
bool readShortDecimal(std::string_view text, double& value) {
    // Indexed by the count of fraction digits, which the digit limit keeps at 15 or less; each
    // entry is exact as a double.
    static constexpr double kPowersOfTen[kExactDecimalDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    bool seenPoint = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isAsciiDigit(c)) {
            // Leading and trailing zeros count towards the limit too, so a sixteenth digit of any
            // kind sends the text to strtod.
            if (++digits > kExactDecimalDigits) return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            // Adds one for each digit after the point: "12.50" gives mantissa 1250 and two
            // fraction digits, hence 1250 / 100 = 12.5.
            fractionDigits += seenPoint;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            return false;
        }
    }
    // Texts such as "", "-" or "." get here without a digit; strtod then reports that they hold no
    // number.
    if (digits == 0) return false;
    const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
    // The sign is applied to the double, not the integer, so "-0" yields negative zero as strtod
    // would.
    value = negative ? -magnitude : magnitude;
    return true;
}

bool compareOrdered(BinaryOp op, int order) {
    switch (op) {
        case BinaryOp::Equal: return order == 0;
        case BinaryOp::NotEqual: return order != 0;
        case BinaryOp::Less: return order < 0;
        case BinaryOp::LessEqual: return order <= 0;
        case BinaryOp::Greater: return order > 0;
        case BinaryOp::GreaterEqual: return order >= 0;
        default: return false;
    }
}

// Kept apart from compareOrdered because NaN has no order: with NaN on either side only NotEqual
// holds, which a three-way result could not express.
bool compareNumbers(BinaryOp op, double a, double b) {
    switch (op) {
        case BinaryOp::Equal: return a == b;
        case BinaryOp::NotEqual: return a != b;
        case BinaryOp::Less: return a < b;
        case BinaryOp::LessEqual: return a <= b;
        case BinaryOp::Greater: return a > b;
        case BinaryOp::GreaterEqual: return a >= b;
        default: return false;
    }
}

}  // namespace

// Tells whether a scalar can take part in a numeric comparison. Booleans never do, and a text does
// if tryParseDouble accepts it; number is meaningful only when the result is true.
bool scalarNumber(const ScalarRef& value, double& number) {
    switch (value.kind) {
        case ScalarRef::Kind::Number: number = value.number; return true;
        case ScalarRef::Kind::Boolean: return false;
        case ScalarRef::Kind::String: break;
    }
    return tryParseDouble(value.text, number) == NumberParse::Ok;
}

// Only a number is written to storage. A string's view borrows the scalar's own text, so both the
// scalar's text and storage must stay unchanged while the view is used.
std::string_view scalarText(const ScalarRef& value, std::string& storage) {
    switch (value.kind) {
        case ScalarRef::Kind::String: return value.text;
        case ScalarRef::Kind::Boolean: return value.boolean ? "true" : "false";
        case ScalarRef::Kind::Number: break;
    }
    storage = formatNumber(value.number);
    return storage;
}

ScalarRef ScalarRef::of(const XPathValue& value) {
    switch (value.kind()) {
        case XPathValue::Kind::String: return ofString(value.string());
        case XPathValue::Kind::Number: return ofNumber(value.number());
        case XPathValue::Kind::Boolean: return ofBoolean(value.boolean());
        case XPathValue::Kind::NodeList: break;
    }
    throw std::logic_error("a node list is no scalar");
}

NumberParse tryParseDouble(std::string_view text, double& value) {
    if (readShortDecimal(text, value)) return NumberParse::Ok;
    // strtod wants a terminated string: short texts are copied to the stack,
    // longer ones (rare: most numbers are short) to the heap.
    char small[64];
    std::string large;
    const char* begin;
    // The strict comparison leaves room for the terminator: 63 characters fit on the stack, 64 go
    // to the heap.
    if (text.size() < sizeof small) {
        if (!text.empty()) std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
        begin = small;
    } else {
        large.assign(text);
        begin = large.c_str();
    }
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    value = strtod_l(begin, &end, cLocale());
    // Only a missing number counts as failure here; characters after one are ignored, so "12abc"
    // gives 12.
    if (end == begin) return NumberParse::NoNumber;
    if (errno == ERANGE) return NumberParse::OutOfRange;
    return NumberParse::Ok;
}

double parseDouble(std::string_view text) {
    double value = 0.0;
    switch (tryParseDouble(text, value)) {
        case NumberParse::Ok: return value;
        case NumberParse::NoNumber: throw std::invalid_argument("no number at the start of the text");
        case NumberParse::OutOfRange: break;
    }
    throw std::out_of_range("number out of the range of a double");
}

double textToNumber(std::string_view text) {
    const std::string_view trimmed = stripXPathSpace(text);
    double number = 0.0;
    // Text that is blank, does not start with a number or is out of range gives NaN instead of
    // throwing: "1e999" becomes NaN, not infinity.
    if (trimmed.empty() || tryParseDouble(trimmed, number) != NumberParse::Ok)
        return std::numeric_limits<double>::quiet_NaN();
    return number;
}

std::string formatNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Truncation toward zero; outside the 64-bit range the most negative value.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // The range is tested before the cast because casting a double outside it is undefined. The
    // upper bound is exclusive, as 2^63 itself does not fit.
    const std::int64_t integral = (value >= -kTwoTo63 && value < kTwoTo63) ? static_cast<std::int64_t>(value)
                                                                           : std::numeric_limits<std::int64_t>::min();
    constexpr int kDecimals = 6;
    // The longest fixed form: a sign, the integer digits of the largest
    // double, the point and the decimals.
    constexpr std::size_t kLongestFixed = 1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + kDecimals;
    char buffer[kLongestFixed];
    std::to_chars_result written;
    // Equality means there is no fraction and the value fits 64 bits: 3.0 prints as "3" and
    // negative zero as "0". Others get six decimals, so 2.5 prints as "2.500000" and so does a
    // whole number beyond the range, with six zeros.
    if (static_cast<double>(integral) == value) {
        written = std::to_chars(buffer, buffer + sizeof buffer, integral);
    } else {
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, kDecimals);
    }
    return std::string(buffer, written.ptr);
}

std::string nodeStringValue(const NodeTable& table, NodeIndex index) {
    if (table[index].kind == NodeKind::Attribute) return std::string(nodeValue(table, index));
    return textContent(table, index);  // the own value of text and CDATA records
}

std::string_view nodeStringView(const NodeTable& table, NodeIndex index, std::string& storage) {
    const NodeRecord& record = table[index];
    if (record.kind == NodeKind::Attribute || isCharacterData(record.kind)) return nodeValue(table, index);
    const NodeIndex child = record.firstChild;
    // An element whose only child is character data has exactly that child's value as its string,
    // so storage is left untouched. With more children the pieces must be joined.
    if (record.kind == NodeKind::Element && child != kNoNode && table[child].nextSibling == kNoNode &&
        isCharacterData(table[child].kind))
        return nodeValue(table, child);
    // appendTextContent adds to what is there, so a storage reused from another node must be
    // emptied first.
    storage.clear();
    appendTextContent(table, index, storage);
    return storage;
}

std::string valueToString(const XPathValue& value, const NodeTable& table) {
    switch (value.kind()) {
        case XPathValue::Kind::NodeList:
            // The first node in the list's own order, which for a single path is evaluation order
            // and need not be document order.
            return value.nodes().empty() ? std::string() : nodeStringValue(table, value.nodes().front());
        case XPathValue::Kind::String: return value.string();
        case XPathValue::Kind::Number: return formatNumber(value.number());
        case XPathValue::Kind::Boolean: break;
    }
    return value.boolean() ? "true" : "false";
}

double valueToNumber(const XPathValue& value, const NodeTable& table) {
    switch (value.kind()) {
        case XPathValue::Kind::Number: return value.number();
        case XPathValue::Kind::Boolean: return value.boolean() ? 1.0 : 0.0;
        case XPathValue::Kind::String: return textToNumber(value.string());
        case XPathValue::Kind::NodeList: break;
    }
    // A node list is read through its string, so an empty list gives "" and then NaN.
    return textToNumber(valueToString(value, table));
}

bool valueToBoolean(const XPathValue& value) {
    switch (value.kind()) {
        case XPathValue::Kind::NodeList: return !value.nodes().empty();
        // Any non-empty text is true, including "false" and "0".
        case XPathValue::Kind::String: return !value.string().empty();
        case XPathValue::Kind::Number: return value.number() != 0.0 && !std::isnan(value.number());
        case XPathValue::Kind::Boolean: break;
    }
    return value.boolean();
}

bool compareScalars(BinaryOp op, const ScalarRef& left, const ScalarRef& right) {
    // Arithmetic and logical operators give false before any operand is parsed.
    if (!isComparison(op)) return false;
    double a = 0.0;
    double b = 0.0;
    const bool leftNumeric = scalarNumber(left, a);
    const bool rightNumeric = scalarNumber(right, b);
    // Numeric only if both sides are: "10" > 9 compares 10 with 9 and holds. Otherwise both are
    // compared as text, so true = 1 compares "true" with "1" and fails.
    if (leftNumeric && rightNumeric) return compareNumbers(op, a, b);
    std::string leftStorage;
    std::string rightStorage;
    return compareOrdered(op, scalarText(left, leftStorage).compare(scalarText(right, rightStorage)));
}

}  // namespace tarnwick::xpath
