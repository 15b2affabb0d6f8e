// Temporary: the previous XPath front end, kept only until the differential test has passed.
#include "xpath/legacy/location_path.hpp"

#include <utility>

#include "text/byte_classes.hpp"
#include "xpath/legacy/nesting.hpp"
#include "xpath/legacy/predicate_parser.hpp"

namespace tarnwick::legacy_xpath {
namespace {

// Turns the text of one location path into a list of steps, reading left to right with a single
// position that the helpers take by reference and move forward. For each step, compileLocationPath
// has the node test recognised, cuts out the bracketed predicates and hands their text to the
// predicate parser, which compiles paths inside a predicate one nesting level deeper. Reading ends
// quietly at the end of the text, at "|" or at the first thing that is not a step. The steps found
// so far are returned, with no sign of where reading stopped.
bool isBlank(char c) { return hasXPathClass(c, xpath_class::Blank); }

bool isStepNameChar(char c) { return hasXPathClass(c, xpath_class::StepName); }

// pos must not exceed text.size(), because the subtraction is unsigned and would wrap. At the very
// end it gives 0, so a non-empty prefix simply fails to match.
bool startsWith(std::string_view text, std::size_t pos, std::string_view prefix) {
    return text.size() - pos >= prefix.size() && text.compare(pos, prefix.size(), prefix) == 0;
}

void skipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
}

// "//" is stored as a step of its own: "a//b" compiles to a, descendant-or-self::node() and b.
Step descendantOrSelfStep() {
    Step step;
    step.axis = Axis::DescendantOrSelf;
    step.nodeTest = NodeTestKind::AnyNode;
    return step;
}

Axis axisNamed(std::string_view name) {
    struct Entry {
        std::string_view name;
        Axis axis;
    };
    static constexpr Entry kAxes[] = {
        {"child", Axis::Child},
        {"descendant", Axis::Descendant},
        {"descendant-or-self", Axis::DescendantOrSelf},
        {"parent", Axis::Parent},
        {"self", Axis::Self},
        {"attribute", Axis::Attribute},
        {"ancestor", Axis::Ancestor},
        {"ancestor-or-self", Axis::AncestorOrSelf},
        {"following-sibling", Axis::FollowingSibling},
        {"preceding-sibling", Axis::PrecedingSibling},
    };
    for (const Entry& entry : kAxes) {
        if (entry.name == name) return entry.axis;
    }
    // A name outside the table selects the child axis instead of failing.
    return Axis::Child;
}

// The node test after "axis::"; no blanks allowed in between.
void readAxisNodeTest(std::string_view text, std::size_t& pos, Step& step) {
    if (startsWith(text, pos, "text()")) {
        step.nodeTest = NodeTestKind::Text;
        pos += 6;
    } else if (startsWith(text, pos, "node()")) {
        step.nodeTest = NodeTestKind::AnyNode;
        pos += 6;
    } else if (pos < text.size() && text[pos] == '*') {
        step.nodeTest = NodeTestKind::Wildcard;
        pos += 1;
    } else {
        step.nodeName = readStepName(text, pos);
    }
}

// Recognises the node test at pos; false when no step starts here.
bool readNodeTest(std::string_view text, std::size_t& pos, Step& step) {
    // The caller must have checked that pos is inside the text.
    const char c = text[pos];
    const bool hasNext = pos + 1 < text.size();
    const char n = hasNext ? text[pos + 1] : '\0';
    if (c == '*') {
        step.nodeTest = NodeTestKind::Wildcard;
        pos += 1;
    } else if (c == '@' && hasNext && n == '*') {
        step.axis = Axis::Attribute;
        step.nodeTest = NodeTestKind::Wildcard;
        pos += 2;
    } else if (c == '@') {
        step.axis = Axis::Attribute;
        pos += 1;
        step.nodeName = readStepName(text, pos);
    } else if (c == '.' && hasNext && n == '.') {
        step.axis = Axis::Parent;
        step.nodeTest = NodeTestKind::AnyNode;
        pos += 2;
    } else if (c == '.' && (!hasNext || n == '/' || n == '[')) {
        // A single dot counts as self only at the end of the text or before "/" or "[".
        step.axis = Axis::Self;
        step.nodeTest = NodeTestKind::AnyNode;
        pos += 1;
    } else if (startsWith(text, pos, "text()")) {
        // The literal tests come before the name branch, which would otherwise read "text" as a
        // node name.
        step.nodeTest = NodeTestKind::Text;
        pos += 6;
    } else if (startsWith(text, pos, "comment()")) {
        step.nodeTest = NodeTestKind::Comment;
        pos += 9;
    } else if (startsWith(text, pos, "node()")) {
        step.nodeTest = NodeTestKind::AnyNode;
        pos += 6;
    } else {
        // The name may turn out to be an axis. In "ancestor::div" reading stops at position 8, the
        // "::" moves it to 10, and the node test starts at "div".
        std::string name = readStepName(text, pos);
        if (name.empty()) return false;
        if (startsWith(text, pos, "::")) {
            pos += 2;
            step.axis = axisNamed(name);
            readAxisNodeTest(text, pos, step);
        } else {
            step.nodeName = std::move(name);
        }
    }
    return true;
}

// Cuts out the predicate text after "[" up to the "]" that balances it;
// quoted strings are passed over whole. pos ends past the "]".
std::string_view cutPredicate(std::string_view text, std::size_t& pos) {
    ++pos;  // "["
    skipBlanks(text, pos);
    const std::size_t start = pos;
    // For [a[1]="]"] the depth goes to 2 and back to 1, the quoted bracket is jumped over, and the
    // last "]" brings it to 0. The result is a[1]="]".
    int depth = 1;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth == 0) break;
        } else if (c == '"' || c == '\'') {
            const std::size_t close = text.find(c, pos + 1);
            if (close == std::string_view::npos) {
                // An unclosed quote makes the rest of the text the predicate; pos stays at the
                // end, so there is no bracket to step over.
                pos = text.size();
                break;
            }
            pos = close;
        }
        ++pos;
    }
    const std::string_view predicate = text.substr(start, pos - start);
    if (pos < text.size()) ++pos;  // the closing "]"
    return predicate;
}

}  // namespace

// Stops before a double colon, so that "self::a" gives "self" and the caller can see the axis
// separator. The result is empty, and pos unchanged, when no name starts here.
std::string readStepName(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && isStepNameChar(text[pos])) {
        if (text[pos] == ':' && pos + 1 < text.size() && text[pos + 1] == ':') break;
        ++pos;
    }
    return std::string(text.substr(start, pos - start));
}

LocationPath compileLocationPath(std::string_view text, unsigned depth) {
    checkNesting(depth);
    LocationPath path;
    std::size_t pos = 0;
    skipBlanks(text, pos);
    if (pos < text.size() && text[pos] == '/') {
        // "/" alone gives an absolute path without steps; "//a" is absolute too, but starts with a
        // descendant-or-self step.
        path.absolute = true;
        ++pos;
        if (pos < text.size() && text[pos] == '/') {
            ++pos;
            path.steps.push_back(descendantOrSelfStep());
        }
    }
    for (;;) {
        skipBlanks(text, pos);
        if (pos >= text.size() || text[pos] == '|') break;
        Step step;
        if (!readNodeTest(text, pos, step)) break;
        while (pos < text.size() && text[pos] == '[') {
            const std::string_view predicate = cutPredicate(text, pos);
            // The cursor sees just the cut-out text, so the predicate parser cannot run past the
            // bracket. Each predicate starts again from the path's own depth, so neighbours do not
            // add up.
            ExprCursor cursor{predicate.data(), predicate.size(), 0, depth};
            step.predicates.push_back(parsePredicateExpr(cursor));
        }
        path.steps.push_back(std::move(step));
        skipBlanks(text, pos);
        if (pos >= text.size() || text[pos] != '/') break;
        // A trailing slash adds no step of its own: "a/" compiles like "a", while "a//" keeps the
        // descendant-or-self step.
        ++pos;
        if (pos < text.size() && text[pos] == '/') {
            ++pos;
            path.steps.push_back(descendantOrSelfStep());
        }
    }
    return path;
}

}  // namespace tarnwick::legacy_xpath
