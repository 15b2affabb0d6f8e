/*
 * Hands each public transcoding call to a table of passes built for one vector kind, turning
 * string views into begin and end byte pointers. The table is picked on each call from the level
 * settled at first use.
 */
#include "text/utf8.hpp"

#include "text/simd_level.hpp"
#include "text/utf8_engine.hpp"
#include "text/utf8_vectors.hpp"

namespace tarnwick {

// Compiled for AVX2 in utf8_avx2.cpp.
const Utf8Passes& utf8PassesAvx2();

namespace {

const Utf8Passes& passes() {
    switch (simdLevel()) {
#if defined(__x86_64__)
        case SimdLevel::Avx2: return utf8PassesAvx2();
        case SimdLevel::Sse2: return Utf8Engine<Sse2Text>::kPasses;
#endif
        // Takes Scalar on x86-64, and every level elsewhere, where the cases above drop out.
        default: return Utf8Engine<SwarText>::kPasses;
    }
}

// Unsigned bytes keep 0x80 and above from comparing as negative, and so as ASCII, where char is
// signed.
const std::uint8_t* bytesOf(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

}  // namespace

Utf8Measure measureUtf8(std::string_view text) {
    // An empty view may point at nothing, which the vector passes would copy from.
    if (text.empty()) return Utf8Measure{true, CodePointRange::Ascii, 0};
    return passes().measure(bytesOf(text), bytesOf(text) + text.size());
}

std::size_t copyAsciiPrefix(std::string_view text, char* out) {
    return passes().copyAscii(bytesOf(text), bytesOf(text) + text.size(), out);
}

void decodeUtf8(std::string_view text, const Utf8Measure& measure, void* units) {
    // The measure is not checked again: its range sets the unit width and its count the end of
    // units, so it must come from this same text.
    passes().decode(bytesOf(text), bytesOf(text) + text.size(), measure.range, units, measure.codePoints);
}

Utf8Measure decodeUtf8Measuring(std::string_view text, CodePointRange units, void* out) {
    if (text.empty()) return Utf8Measure{true, CodePointRange::Ascii, 0};
    return passes().decodeMeasuring(bytesOf(text), bytesOf(text) + text.size(), units, out);
}

CodePointRange rangeOfLargestByte(std::string_view text) {
    // Bytes C3 A9 give C3, hence Latin1; empty text gives 0, hence Ascii.
    return rangeOfLargestByte(passes().largestByte(bytesOf(text), bytesOf(text) + text.size()));
}

Utf8Encoding encodeUtf8(const void* units, std::size_t count, unsigned unitBytes, char* out) {
    // Three two-byte units claim nine bytes of room, which vector stores may touch beyond the
    // form's end.
    return passes().encode(units, count, unitBytes, out, mostUtf8BytesOf(count, unitBytes));
}

Utf8Encoding encodeUtf8Within(const void* units, std::size_t count, unsigned unitBytes, char* out,
                              std::size_t room) {
    return passes().encode(units, count, unitBytes, out, room);
}

std::size_t utf8BytesOf(const void* units, std::size_t count, unsigned unitBytes) {
    return passes().encodedBytes(units, count, unitBytes);
}

}  // namespace tarnwick
