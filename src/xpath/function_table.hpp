// The built-in functions of predicate expressions: a constant table from name
// to function, complete before the first query and never changed. A call is
// bound to its entry when it is compiled.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "xpath/syntax.hpp"
#include "xpath/values.hpp"

namespace tarnwick::xpath {

struct EvalContext;

using Arguments = std::vector<ExprPtr>;

// A function gets the call's argument trees unevaluated and evaluates only
// those it uses, in order.
using XPathFunction = XPathValue (*)(const Arguments& arguments, const EvalContext& context);

// What of the context a function reads besides its arguments.
enum class ContextUse : std::uint8_t {
    None,              // its arguments only
    Always,            // position(), last(), text()
    WithoutArguments,  // name(), string(), number() and the like read the context node when given none
};

constexpr std::uint8_t kEveryArgument = std::numeric_limits<std::uint8_t>::max();

struct FunctionEntry {
    std::string_view name;
    XPathFunction function;
    ContextUse contextUse;
    std::uint8_t argumentsRead;  // how many leading arguments it may evaluate
    bool failsWithoutArguments;  // number() on a text that is no number
};

// The entry of that name (compared byte for byte), or nullptr.
const FunctionEntry* lookupFunction(std::string_view name);

}  // namespace tarnwick::xpath
