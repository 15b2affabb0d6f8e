// The grammar of query text: unions of location paths whose steps carry
// predicate expressions, which may hold location paths again. It never
// rejects text: it reads what the grammar allows and ignores the rest. The
// only failure is nesting deeper than kMaxNesting (NestingTooDeep).
#pragma once

#include <string_view>

#include "runtime/interruption.hpp"
#include "xpath/syntax.hpp"

namespace tarnwick::xpath {

// A query: its text split at every "|" outside quotes and brackets.
CompiledQuery compileQuery(std::string_view text, InterruptPoller& poller);

// One location path over the whole text: a "|" ends it like any other byte
// that cannot continue it.
CompiledQuery compileLocationPath(std::string_view text, InterruptPoller& poller);

}  // namespace tarnwick::xpath
