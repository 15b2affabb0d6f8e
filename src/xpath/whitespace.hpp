// The white space of XPath text: space, tab, line feed and carriage return.
// It separates tokens of predicates, is stripped from union branches and from
// text read as a number, and is what normalize-space folds.
#pragma once

#include <string_view>

namespace tarnwick::xpath {

inline bool isXPathSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline std::string_view stripXPathSpace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isXPathSpace(text[begin])) ++begin;
    while (end > begin && isXPathSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace tarnwick::xpath
