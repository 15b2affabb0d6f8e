#include "xpath/function_table.hpp"

namespace tarnwick::xpath {

// No built-in functions yet: every call yields the empty string.
XPathFunction lookupFunction(std::string_view) { return nullptr; }

}  // namespace tarnwick::xpath
