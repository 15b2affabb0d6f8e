// A compiled location path: an absolute flag and the steps in text order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xpath/legacy/predicate_expr.hpp"

namespace tarnwick::legacy_xpath {

enum class Axis : std::uint8_t {
    Child = 0,
    Descendant = 1,
    DescendantOrSelf = 2,
    Parent = 3,
    Self = 4,
    Attribute = 5,
    Ancestor = 6,
    AncestorOrSelf = 7,
    FollowingSibling = 8,
    PrecedingSibling = 9,
};

enum class NodeTestKind : std::uint8_t {
    Name = 0,
    Wildcard = 1,
    Text = 2,
    Comment = 3,
    AnyNode = 4,
};

struct Step {
    Axis axis = Axis::Child;
    NodeTestKind nodeTest = NodeTestKind::Name;
    std::string nodeName;  // NodeTestKind::Name only
    std::vector<PredExprPtr> predicates;
};

struct LocationPath {
    bool absolute = false;
    std::vector<Step> steps;
};

// Reads as much of the text as forms a path and ignores the rest; never
// rejects anything. depth is the nesting level of a path inside a predicate
// (0 for a query's own text); beyond kMaxNesting it throws NestingTooDeep.
LocationPath compileLocationPath(std::string_view text, unsigned depth = 0);

// The step name starting at pos (possibly empty); pos moves past it.
std::string readStepName(std::string_view text, std::size_t& pos);

}  // namespace tarnwick::legacy_xpath
