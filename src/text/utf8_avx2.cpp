// The transcoding passes compiled for AVX2 (see text/avx2_region_begin.hpp).
#if defined(__x86_64__)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/interruption.hpp"
#include "text/utf8.hpp"

#include "text/avx2_region_begin.hpp"

#include "text/utf8_engine.hpp"
#include "text/utf8_vectors_avx2.hpp"

namespace tarnwick {

const Utf8Passes& utf8PassesAvx2() { return Utf8Engine<Avx2Text>::kPasses; }

}  // namespace tarnwick

#include "text/avx2_region_end.hpp"

#endif
