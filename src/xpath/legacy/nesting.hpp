// The bound on how deeply an expression may nest: parentheses, argument lists
// and paths inside predicates each add a level, so that neither compiling nor
// evaluating can exhaust the call stack.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnwick::legacy_xpath {

constexpr unsigned kMaxNesting = 256;

class NestingTooDeep : public std::runtime_error {
public:
    NestingTooDeep()
        : std::runtime_error("XPath expression nested too deeply (more than " + std::to_string(kMaxNesting) +
                             " levels)") {}
};

inline void checkNesting(unsigned depth) {
    if (depth > kMaxNesting) throw NestingTooDeep();
}

}  // namespace tarnwick::legacy_xpath
