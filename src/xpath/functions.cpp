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
#include <vector>

#include "document/text_content.hpp"
#include "text/byte_classes.hpp"
#include "xpath/evaluation.hpp"
#include "xpath/function_table.hpp"

namespace tarnwick::xpath {
namespace {

XPathValue booleanValue(bool value) { return XPathValue::ofBoolean(value); }
XPathValue numberValue(double value) { return XPathValue::ofNumber(value); }
XPathValue stringValue(std::string value) { return XPathValue::ofString(std::move(value)); }

// String argument i, the empty string when it is missing. It is seen where
// it lies when it can be (a literal, a value kept in a slot, an attribute's
// value, a node's one text) and made here otherwise. Not movable: the view
// may point into what it holds.
class StringArgument {
public:
    StringArgument(const Arguments& arguments, std::size_t i, const EvalContext& context) {
        if (i >= arguments.size()) return;
        const Expr& argument = *arguments[i];
        if (argument.kind == ExprKind::AttributeValue) {
            text_ = attributeValue(context.table(), context.node, static_cast<const AttributeValue&>(argument).name);
            return;
        }
        held_ = evaluate(argument, context);
        switch (held_->kind()) {
            case XPathValue::Kind::NodeList:
                if (!held_->nodes().empty()) text_ = nodeStringView(context.table(), held_->nodes().front(), storage_);
                return;
            case XPathValue::Kind::String: text_ = held_->string(); return;
            case XPathValue::Kind::Number:
                storage_ = formatNumber(held_->number());
                text_ = storage_;
                return;
            case XPathValue::Kind::Boolean: text_ = held_->boolean() ? "true" : "false"; return;
        }
    }
    StringArgument(const StringArgument&) = delete;
    StringArgument& operator=(const StringArgument&) = delete;

    std::string_view text() const { return text_; }

private:
    ValueRef held_{XPathValue()};
    std::string storage_;
    std::string_view text_;
};

// A missing argument reads as the number of the empty string, NaN.
double numberArgument(const Arguments& arguments, std::size_t i, const EvalContext& context) {
    if (i >= arguments.size()) return std::numeric_limits<double>::quiet_NaN();
    return evaluateNumber(*arguments[i], context);
}

// The first argument when it is a node list; anything else reads as no nodes.
// The value may be borrowed from the query's slots, which outlive the call.
const NodeList& nodeListArgument(const Arguments& arguments, const EvalContext& context, ValueRef& holder) {
    static const NodeList kNoNodes;
    if (arguments.empty()) return kNoNodes;
    holder = evaluate(*arguments[0], context);
    return holder->isNodeList() ? holder->nodes() : kNoNodes;
}

std::string contextText(const EvalContext& context) { return textContent(context.table(), context.node); }

// The same text seen in place where it can be; an attribute has none.
std::string_view contextTextView(const EvalContext& context, std::string& storage) {
    if (context.table()[context.node].kind == NodeKind::Attribute) return {};
    return nodeStringView(context.table(), context.node, storage);
}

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
    if (arguments.empty()) return nodeName(context.table(), context.node);
    ValueRef holder{XPathValue()};
    const NodeList& nodes = nodeListArgument(arguments, context, holder);
    if (nodes.empty()) return {};
    return nodeName(context.table(), nodes.front());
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
    return booleanValue(!evaluateBoolean(*arguments[0], context));
}

XPathValue fnBoolean(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) return booleanValue(false);
    return booleanValue(evaluateBoolean(*arguments[0], context));
}

XPathValue fnText(const Arguments&, const EvalContext& context) { return stringValue(contextText(context)); }

// ---- node-list functions ----

XPathValue fnCount(const Arguments& arguments, const EvalContext& context) {
    ValueRef holder{XPathValue()};
    return numberValue(static_cast<double>(nodeListArgument(arguments, context, holder).size()));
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
    ValueRef holder{XPathValue()};
    const NodeList& nodes = nodeListArgument(arguments, context, holder);
    double total = 0.0;
    std::string text;
    for (const NodeIndex node : nodes) {
        context.query.poller.tick();
        text.clear();
        appendTextContent(context.table(), node, text);
        double value = 0.0;
        if (tryParseDouble(text, value) == NumberParse::Ok) total += value;
    }
    return numberValue(total);
}

// ---- string functions ----

XPathValue fnString(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) return stringValue(contextText(context));
    const StringArgument text(arguments, 0, context);
    return stringValue(std::string(text.text()));
}

// glibc's memmem bounds the work of a search by the text's length times a
// constant, so no text and needle make one call quadratic, unlike a naive scan.
std::size_t findBytes(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    if (needle.size() > text.size()) return std::string_view::npos;  // and memmem never sees an empty text's null
    const void* at = ::memmem(text.data(), text.size(), needle.data(), needle.size());
    return at == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

XPathValue fnContains(const Arguments& arguments, const EvalContext& context) {
    const StringArgument haystack(arguments, 0, context);
    const StringArgument needle(arguments, 1, context);
    return booleanValue(findBytes(haystack.text(), needle.text()) != std::string_view::npos);
}

XPathValue fnStartsWith(const Arguments& arguments, const EvalContext& context) {
    const StringArgument text(arguments, 0, context);
    const StringArgument prefix(arguments, 1, context);
    return booleanValue(text.text().substr(0, prefix.text().size()) == prefix.text());
}

XPathValue fnEndsWith(const Arguments& arguments, const EvalContext& context) {
    const StringArgument text(arguments, 0, context);
    const StringArgument suffix(arguments, 1, context);
    return booleanValue(text.text().size() >= suffix.text().size() &&
                        text.text().substr(text.text().size() - suffix.text().size()) == suffix.text());
}

XPathValue fnStringLength(const Arguments& arguments, const EvalContext& context) {
    if (arguments.empty()) {
        std::string storage;
        return numberValue(static_cast<double>(contextTextView(context, storage).size()));
    }
    const StringArgument text(arguments, 0, context);
    return numberValue(static_cast<double>(text.text().size()));
}

// A start below 1 counts as 1 without shortening the length; the length
// argument is read only when the start lies inside the text.
XPathValue fnSubstring(const Arguments& arguments, const EvalContext& context) {
    const StringArgument argument(arguments, 0, context);
    const std::string_view text = argument.text();
    const std::int64_t k = roundNearestAway(numberArgument(arguments, 1, context));
    const std::size_t start = k >= 2 ? static_cast<std::size_t>(k - 1) : 0;
    if (start >= text.size()) return stringValue({});
    std::size_t length = text.size() - start;
    if (arguments.size() >= 3) {
        const std::int64_t wanted = roundNearestAway(numberArgument(arguments, 2, context));
        if (wanted < 1) return stringValue({});
        length = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), length));
    }
    return stringValue(std::string(text.substr(start, length)));
}

XPathValue fnSubstringBefore(const Arguments& arguments, const EvalContext& context) {
    const StringArgument text(arguments, 0, context);
    const StringArgument separator(arguments, 1, context);
    const std::size_t at = findBytes(text.text(), separator.text());
    if (at == std::string_view::npos) return stringValue({});
    return stringValue(std::string(text.text().substr(0, at)));
}

XPathValue fnSubstringAfter(const Arguments& arguments, const EvalContext& context) {
    const StringArgument text(arguments, 0, context);
    const StringArgument separator(arguments, 1, context);
    const std::size_t at = findBytes(text.text(), separator.text());
    if (at == std::string_view::npos) return stringValue({});
    return stringValue(std::string(text.text().substr(at + separator.text().size())));
}

XPathValue fnConcat(const Arguments& arguments, const EvalContext& context) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const StringArgument part(arguments, i, context);
        joined += part.text();
    }
    return stringValue(std::move(joined));
}

XPathValue fnNormalizeSpace(const Arguments& arguments, const EvalContext& context) {
    std::string storage;
    const StringArgument argument(arguments, 0, context);
    const std::string_view text = arguments.empty() ? contextTextView(context, storage) : argument.text();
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
    const StringArgument textArgument(arguments, 0, context);
    const StringArgument fromArgument(arguments, 1, context);
    const StringArgument toArgument(arguments, 2, context);
    const std::string_view text = textArgument.text();
    const std::string_view from = fromArgument.text();
    const std::string_view to = toArgument.text();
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
    if (arguments.empty()) {
        std::string storage;
        return numberValue(parseDouble(contextTextView(context, storage)));
    }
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

constexpr ContextUse kNone = ContextUse::None;
constexpr ContextUse kAlways = ContextUse::Always;
constexpr ContextUse kWithoutArguments = ContextUse::WithoutArguments;

// Sorted by name, byte order, for binary search. The columns after the
// function say what it reads besides its arguments, how many leading
// arguments it may evaluate, and whether a call without arguments can throw.
constexpr std::array<FunctionEntry, 28> kFunctions{{
    {"abs", fnAbs, kNone, 1, false},
    {"boolean", fnBoolean, kNone, 1, false},
    {"ceiling", fnCeiling, kNone, 1, false},
    {"concat", fnConcat, kNone, kEveryArgument, false},
    {"contains", fnContains, kNone, 2, false},
    {"count", fnCount, kNone, 1, false},
    {"ends-with", fnEndsWith, kNone, 2, false},
    {"false", fnFalse, kNone, 0, false},
    {"floor", fnFloor, kNone, 1, false},
    {"last", fnLast, kAlways, 0, false},
    {"local-name", fnLocalName, kWithoutArguments, 1, false},
    {"name", fnName, kWithoutArguments, 1, false},
    {"namespace-uri", fnNamespaceUri, kNone, 0, false},
    {"normalize-space", fnNormalizeSpace, kWithoutArguments, 1, false},
    {"not", fnNot, kNone, 1, false},
    {"number", fnNumber, kWithoutArguments, 1, true},
    {"position", fnPosition, kAlways, 0, false},
    {"round", fnRound, kNone, 1, false},
    {"starts-with", fnStartsWith, kNone, 2, false},
    {"string", fnString, kWithoutArguments, 1, false},
    {"string-length", fnStringLength, kWithoutArguments, 1, false},
    {"substring", fnSubstring, kNone, 3, false},
    {"substring-after", fnSubstringAfter, kNone, 2, false},
    {"substring-before", fnSubstringBefore, kNone, 2, false},
    {"sum", fnSum, kNone, 1, false},
    {"text", fnText, kAlways, 0, false},
    {"translate", fnTranslate, kNone, 3, false},
    {"true", fnTrue, kNone, 0, false},
}};

constexpr bool isStrictlySorted(const std::array<FunctionEntry, 28>& entries) {
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!(entries[i - 1].name < entries[i].name)) return false;
    }
    return true;
}
static_assert(isStrictlySorted(kFunctions), "the function table must stay sorted for binary search");

}  // namespace

const FunctionEntry* lookupFunction(std::string_view name) {
    const auto entry =
        std::lower_bound(kFunctions.begin(), kFunctions.end(), name,
                         [](const FunctionEntry& candidate, std::string_view key) { return candidate.name < key; });
    if (entry == kFunctions.end() || entry->name != name) return nullptr;
    return &*entry;
}

}  // namespace tarnwick::xpath
