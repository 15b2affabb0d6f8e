// The writer's search for bytes to escape, by AVX2's byte lookup: the bytes
// of each set differ in their low four bits, so the low four bits of a byte
// pick the one byte of the set that it could be, and one comparison with
// that tells. A lookup, a comparison and a mask take the place of a
// comparison with each byte of the set and the ors between them, and the
// one table needs one register where each byte needed one of its own.
//
// Only serializer_avx2.cpp includes this, inside its target region, after
// writer_engine.hpp.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "text/avx2_bytes.hpp"
#include "text/byte_search.hpp"

namespace tarnwick {

// The lookup table of the set's bytes, by their low four bits; every other
// entry holds 0x80, which no byte the lookup reaches equals (a byte with its
// top bit set looks up 0).
template <char... Bytes>
struct LowBitsTable {
    static_assert(((static_cast<unsigned char>(Bytes) < 0x80) && ...), "the lookup leaves top-bit bytes out");

    static constexpr bool lowBitsDiffer() {
        const char bytes[] = {Bytes...};
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            for (std::size_t j = i + 1; j < sizeof bytes; ++j) {
                if ((bytes[i] & 0x0F) == (bytes[j] & 0x0F)) return false;
            }
        }
        return true;
    }
    static_assert(lowBitsDiffer(), "each byte of the set has low four bits of its own");

    struct Rows {
        char bytes[32];
    };
    // Both 16-byte halves alike: the lookup works within each half.
    static constexpr Rows rows() {
        Rows table{};
        for (char& entry : table.bytes) entry = static_cast<char>(0x80);
        for (const char byte : {Bytes...}) {
            table.bytes[byte & 0x0F] = byte;
            table.bytes[16 + (byte & 0x0F)] = byte;
        }
        return table;
    }
    static constexpr Rows kRows = rows();
};

template <char... Bytes>
struct EscapeHits<Avx2Bytes, ByteSet<Bytes...>> {
    static std::uint64_t in(__m256i block) {
        const __m256i table = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(LowBitsTable<Bytes...>::kRows.bytes));
        const __m256i candidates = _mm256_shuffle_epi8(table, block);
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(candidates, block)));
    }
};

}  // namespace tarnwick
