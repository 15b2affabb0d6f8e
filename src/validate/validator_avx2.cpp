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

std::vector<std::string> validateXmlAvx2(const char* text, std::size_t length) {
    return TagChecker<Avx2Bytes>(text, length).run();
}

}  // namespace tarnwick

#include "text/avx2_region_end.hpp"

#endif
