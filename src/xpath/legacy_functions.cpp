// Temporary: the previous XPath front end, kept only until the differential test has passed.
// The built-in functions of predicate expressions. Each one evaluates only the
// arguments it uses, in order; everything counts and compares bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document/text_content.hpp"
#include "text/byte_classes.hpp"
#include "xpath/legacy/evaluator.hpp"
#include "xpath/legacy/function_table.hpp"

namespace tarnwick::legacy_xpath {
namespace {

using Arguments = std::vector<PredExprPtr>;

XPathValue booleanValue(bool value) { return XPathValue(std::in_place_index<3>, value); }
XPathValue numberValue(double value) { return XPathValue(std::in_place_index<2>, value); }
XPathValue stringValue(std::string value) { return XPathValue(std::in_place_index<1>, std::move(value)); }

XPathValue evaluateArgument(const Arguments& arguments, std::size_t i, const EvalContext& context) {
    return evaluatePredExpr(*arguments[i], context);
}

// A missing argument reads as the empty string.
std::string stringArgument(const Arguments& arguments, std::size_t i, const EvalContext& context) {
    if (i >= arguments.size()) return {};
    return valueToString(evaluateArgument(arguments, i, context), context.table);
}

// A missing argument reads as the number of the empty string, NaN.
double numberArgument(const Arguments& arguments, std::size_t i, const EvalContext& context) {
    if (i >= arguments.size()) return std::numeric_limits<double>::quiet_NaN();
    return valueToNumber(evaluateArgument(arguments, i, context), context.table);
}

// The first argument when it is a node list; anything else reads as no nodes.
NodeList nodeListArgument(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) return {};
    XPathValue value = evaluateArgument(arguments, 0, context);
    if (NodeList* nodes = std::get_if<0>(&value)) return std::move(*nodes);
    return {};
}

std::string contextText(const EvalContext& context) { return textContent(context.table, context.node); }

// Halves away from zero; NaN, infinities and values beyond 64 bits give the
// most negative 64-bit integer, a start before the text and a length below one.
std::int64_t roundNearestAway(double x) {
    constexpr std::int64_t kInvalid = std::numeric_limits<std::int64_t>::min();
    if (!std::isfinite(x)) return kInvalid;
    // The largest double below one half: exact halves still reach the next
    // integer, while values just below a half do not.
    constexpr double kJustBelowHalf = 0.49999999999999994;
    const double shifted = std::trunc(x < 0 ? x - kJustBelowHalf : x + kJustBelowHalf);
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (shifted >= kTwoTo63 || shifted < -kTwoTo63) return kInvalid;
    return static_cast<std::int64_t>(shifted);
}

// The name of the context node, or of the first node of argument 1.
std::string_view nameOf(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) return nodeName(context.table, context.node);
    const XPathValue value = evaluateArgument(arguments, 0, context);
    const NodeList* nodes = std::get_if<0>(&value);
    if (nodes == nullptr || nodes->empty()) return {};
    return nodeName(context.table, nodes->front());
}

// ---- context and boolean functions ----

XPathValue fnTrue(const Arguments&, const EvalContext&) { return booleanValue(true); }
XPathValue fnFalse(const Arguments&, const EvalContext&) { return booleanValue(false); }

XPathValue fnLast(const Arguments&, const EvalContext& context) {
    return numberValue(static_cast<double>(context.size));
}

XPathValue fnPosition(const Arguments&, const EvalContext& context) {
    return numberValue(static_cast<double>(context.position));
}

XPathValue fnNot(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) return booleanValue(true);
    return booleanValue(!valueToBoolean(evaluateArgument(arguments, 0, context)));
}

XPathValue fnBoolean(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) return booleanValue(false);
    return booleanValue(valueToBoolean(evaluateArgument(arguments, 0, context)));
}

XPathValue fnText(const Arguments&, const EvalContext& context) { return stringValue(contextText(context)); }

// ---- node-list functions ----

XPathValue fnCount(const Arguments& arguments, const EvalContext& context) {
    return numberValue(static_cast<double>(nodeListArgument(arguments, context).size()));
}

XPathValue fnName(const Arguments& arguments, const EvalContext& context) {
    return stringValue(std::string(nameOf(arguments, context)));
}

XPathValue fnLocalName(const Arguments& arguments, const EvalContext& context) {
    std::string_view name = nameOf(arguments, context);
    const std::size_t colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return stringValue(std::string(name));
}

XPathValue fnNamespaceUri(const Arguments&, const EvalContext&) { return stringValue({}); }

// Nodes whose text has no numeric prefix, or one out of range, add nothing.
XPathValue fnSum(const Arguments& arguments, const EvalContext& context) {
    const NodeList nodes = nodeListArgument(arguments, context);
    double total = 0.0;
    std::string text;
    for (const NodeIndex node : nodes) {
        text.clear();
        appendTextContent(context.table, node, text);
        try {
            total += parseDouble(text);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
    }
    return numberValue(total);
}

// ---- string functions ----

XPathValue fnString(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) return stringValue(contextText(context));
    return stringValue(stringArgument(arguments, 0, context));
}

// glibc's memmem bounds the work of a search by the text's length times a
// constant, so no text and needle make one call quadratic, unlike a naive scan.
std::size_t findBytes(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    const void* at = ::memmem(text.data(), text.size(), needle.data(), needle.size());
    return at == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

XPathValue fnContains(const Arguments& arguments, const EvalContext& context) {
    const std::string haystack = stringArgument(arguments, 0, context);
    const std::string needle = stringArgument(arguments, 1, context);
    return booleanValue(findBytes(haystack, needle) != std::string_view::npos);
}

XPathValue fnStartsWith(const Arguments& arguments, const EvalContext& context) {
    const std::string text = stringArgument(arguments, 0, context);
    const std::string prefix = stringArgument(arguments, 1, context);
    return booleanValue(text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0);
}

XPathValue fnEndsWith(const Arguments& arguments, const EvalContext& context) {
    const std::string text = stringArgument(arguments, 0, context);
    const std::string suffix = stringArgument(arguments, 1, context);
    return booleanValue(text.size() >= suffix.size() &&
                        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0);
}

XPathValue fnStringLength(const Arguments& arguments, const EvalContext& context) {
    const std::string text = arguments.empty() ? contextText(context) : stringArgument(arguments, 0, context);
    return numberValue(static_cast<double>(text.size()));
}

// A start below 1 counts as 1 without shortening the length; the length
// argument is read only when the start lies inside the text.
XPathValue fnSubstring(const Arguments& arguments, const EvalContext& context) {
    std::string text = stringArgument(arguments, 0, context);
    const std::int64_t k = roundNearestAway(numberArgument(arguments, 1, context));
    const std::size_t start = k >= 2 ? static_cast<std::size_t>(k - 1) : 0;
    if (start >= text.size()) return stringValue({});
    if (arguments.size() >= 3) {
        const std::int64_t length = roundNearestAway(numberArgument(arguments, 2, context));
        if (length < 1) return stringValue({});
        const std::uint64_t end =
            start + std::min<std::uint64_t>(static_cast<std::uint64_t>(length), text.size() - start);
        text.resize(static_cast<std::size_t>(end));
    }
    text.erase(0, start);
    return stringValue(std::move(text));
}

XPathValue fnSubstringBefore(const Arguments& arguments, const EvalContext& context) {
    std::string text = stringArgument(arguments, 0, context);
    const std::string separator = stringArgument(arguments, 1, context);
    const std::size_t at = findBytes(text, separator);
    if (at == std::string_view::npos) return stringValue({});
    text.resize(at);
    return stringValue(std::move(text));
}

XPathValue fnSubstringAfter(const Arguments& arguments, const EvalContext& context) {
    std::string text = stringArgument(arguments, 0, context);
    const std::string separator = stringArgument(arguments, 1, context);
    const std::size_t at = findBytes(text, separator);
    if (at == std::string_view::npos) return stringValue({});
    text.erase(0, at + separator.size());
    return stringValue(std::move(text));
}

XPathValue fnConcat(const Arguments& arguments, const EvalContext& context) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) joined += stringArgument(arguments, i, context);
    return stringValue(std::move(joined));
}

XPathValue fnNormalizeSpace(const Arguments& arguments, const EvalContext& context) {
    const std::string text = arguments.empty() ? contextText(context) : stringArgument(arguments, 0, context);
    std::string normalized;
    normalized.reserve(text.size());
    bool pendingSpace = false;
    for (const char c : text) {
        if (isXPathSpace(c)) {
            pendingSpace = !normalized.empty();
            continue;
        }
        if (pendingSpace) normalized += ' ';
        pendingSpace = false;
        normalized += c;
    }
    return stringValue(std::move(normalized));
}

XPathValue fnTranslate(const Arguments& arguments, const EvalContext& context) {
    const std::string text = stringArgument(arguments, 0, context);
    const std::string from = stringArgument(arguments, 1, context);
    const std::string to = stringArgument(arguments, 2, context);
    // Position of each byte's first occurrence in `from`; npos when absent.
    std::array<std::size_t, 256> firstPosition;
    firstPosition.fill(std::string::npos);
    for (std::size_t i = from.size(); i-- > 0;) {
        firstPosition[static_cast<unsigned char>(from[i])] = i;
    }
    std::string translated;
    translated.reserve(text.size());
    for (const char c : text) {
        const std::size_t at = firstPosition[static_cast<unsigned char>(c)];
        if (at == std::string::npos) {
            translated += c;
        } else if (at < to.size()) {
            translated += to[at];
        }
    }
    return stringValue(std::move(translated));
}

// ---- number functions ----

// Without an argument the context text goes to the conversion unguarded: a
// text with no numeric prefix or out of range makes the whole query fail.
XPathValue fnNumber(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) return numberValue(parseDouble(contextText(context)));
    return numberValue(numberArgument(arguments, 0, context));
}

XPathValue fnFloor(const Arguments& arguments, const EvalContext& context) {
    return numberValue(std::floor(numberArgument(arguments, 0, context)));
}

XPathValue fnCeiling(const Arguments& arguments, const EvalContext& context) {
    return numberValue(std::ceil(numberArgument(arguments, 0, context)));
}

// floor(x + 0.5) in double arithmetic: -2.5 gives -2 and 0.49999999999999994 gives 1.
XPathValue fnRound(const Arguments& arguments, const EvalContext& context) {
    return numberValue(std::floor(numberArgument(arguments, 0, context) + 0.5));
}

XPathValue fnAbs(const Arguments& arguments, const EvalContext& context) {
    return numberValue(std::fabs(numberArgument(arguments, 0, context)));
}

// ---- the table ----

struct FunctionEntry {
    std::string_view name;
    XPathFunction function;
};

// Sorted by name, byte order, for binary search.
constexpr std::array<FunctionEntry, 28> kFunctions{{
    {"abs", fnAbs},
    {"boolean", fnBoolean},
    {"ceiling", fnCeiling},
    {"concat", fnConcat},
    {"contains", fnContains},
    {"count", fnCount},
    {"ends-with", fnEndsWith},
    {"false", fnFalse},
    {"floor", fnFloor},
    {"last", fnLast},
    {"local-name", fnLocalName},
    {"name", fnName},
    {"namespace-uri", fnNamespaceUri},
    {"normalize-space", fnNormalizeSpace},
    {"not", fnNot},
    {"number", fnNumber},
    {"position", fnPosition},
    {"round", fnRound},
    {"starts-with", fnStartsWith},
    {"string", fnString},
    {"string-length", fnStringLength},
    {"substring", fnSubstring},
    {"substring-after", fnSubstringAfter},
    {"substring-before", fnSubstringBefore},
    {"sum", fnSum},
    {"text", fnText},
    {"translate", fnTranslate},
    {"true", fnTrue},
}};

constexpr bool isStrictlySorted(const std::array<FunctionEntry, 28>& entries) {
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!(entries[i - 1].name < entries[i].name)) return false;
    }
    return true;
}
static_assert(isStrictlySorted(kFunctions), "the function table must stay sorted for binary search");

}  // namespace

XPathFunction lookupFunction(std::string_view name) {
    const auto entry =
        std::lower_bound(kFunctions.begin(), kFunctions.end(), name,
                         [](const FunctionEntry& candidate, std::string_view key) { return candidate.name < key; });
    if (entry == kFunctions.end() || entry->name != name) return nullptr;
    return entry->function;
}

}  // namespace tarnwick::legacy_xpath
