// What the validator's compiled copies share: the words of markup it
// recognises and the three messages, built in validator.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

namespace tag_words {
constexpr std::string_view kCommentOpen = "<!-";  // one dash is enough
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
constexpr std::string_view kProcessingInstructionClose = "?>";
constexpr std::string_view kEndTagOpen = "</";
// The "<" and the byte after it, which says what the markup is.
constexpr std::size_t kLeadLength = kEndTagOpen.size();
}  // namespace tag_words

std::string unmatchedEndTagMessage(std::string_view name);
std::string mismatchedTagsMessage(std::string_view expected, std::string_view found);
std::string unclosedTagMessage(std::string_view name);

// The pass compiled for AVX2 (validator_avx2.cpp); run only where the processor has it.
std::vector<std::string> validateXmlAvx2(const char* text, std::size_t length);

}  // namespace tarnwick
