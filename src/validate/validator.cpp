/*
 * Words the checker's messages and runs its single pass with the vector kind that simdLevel()
 * selects.
 */
#include "validate/validator.hpp"

#include "text/simd_level.hpp"
#include "text/vector_kinds.hpp"
#include "validate/validator_engine.hpp"
#include "validate/validator_support.hpp"

namespace tarnwick {

std::string unmatchedEndTagMessage(std::string_view name) {
    std::string message = "End tag </";
    message.append(name);
    message.append("> without matching start tag");
    return message;
}

// expected is the innermost open name, found the end tag's; swapped arguments would still compile.
// Open a met by end tag b reads "expected </a>, got </b>".
std::string mismatchedTagsMessage(std::string_view expected, std::string_view found) {
    std::string message = "Mismatched tags: expected </";
    message.append(expected);
    message.append(">, got </");
    message.append(found);
    message.push_back('>');
    return message;
}

std::string unclosedTagMessage(std::string_view name) {
    std::string message = "Unclosed tag: <";
    message.append(name);
    message.push_back('>');
    return message;
}

std::vector<std::string> validateXml(const char* text, std::size_t length) {
    if (length == 0) return {};
    switch (simdLevel()) {
#if defined(__x86_64__)
        // Called through a function because this instantiation must be compiled inside the AVX2
        // target region.
        case SimdLevel::Avx2: return validateXmlAvx2(text, length);
        case SimdLevel::Sse2: return TagChecker<Sse2Bytes>(text, length).run();
#endif
        // Off x86-64 the other cases are compiled out, so every level lands here.
        default: return TagChecker<SwarBytes>(text, length).run();
    }
}

}  // namespace tarnwick
