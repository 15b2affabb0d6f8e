// The validator's pass compiled for AVX2 (see text/avx2_region_begin.hpp).
#if defined(__x86_64__)

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/interruption.hpp"
#include "validate/validator_support.hpp"

#include "text/avx2_region_begin.hpp"

#include "text/avx2_bytes.hpp"
#include "validate/validator_engine.hpp"

namespace tarnwick {

// Five of the six white space bytes, \t to \r, are consecutive: one unsigned
// comparison after a shift finds them, where a comparison each would take five.
template <>
struct TagSpaces<Avx2Bytes> {
    static std::uint64_t in(__m256i block) {
        const __m256i fromTab = _mm256_sub_epi8(block, _mm256_set1_epi8('\t'));
        const __m256i tabToReturn = _mm256_cmpeq_epi8(_mm256_min_epu8(fromTab, _mm256_set1_epi8('\r' - '\t')), fromTab);
        return Avx2Bytes::hits(_mm256_or_si256(tabToReturn, _mm256_cmpeq_epi8(block, _mm256_set1_epi8(' '))));
    }
};

std::vector<std::string> validateXmlAvx2(const char* text, std::size_t length) {
    return TagChecker<Avx2Bytes>(text, length).run();
}

}  // namespace tarnwick

#include "text/avx2_region_end.hpp"

#endif
