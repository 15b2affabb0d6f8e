// A tag-pairing check over XML text that builds no document and reports
// problems as messages instead of failing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

// One forward pass. The messages, in the order met:
//   "End tag </" name "> without matching start tag"
//   "Mismatched tags: expected </" open name ">, got </" name ">"
//   "Unclosed tag: <" name ">"   (after the pass, innermost first)
// Comments, CDATA sections, declarations and processing instructions are
// passed over; an empty result means no problem was found.
std::vector<std::string> validateXml(const char* text, std::size_t length);

}  // namespace tarnwick
