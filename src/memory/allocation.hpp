// The raw allocations of the core: the node array and the parent index. Every
// such allocation goes through these, so that a fault-injection build can make
// any one of them fail; each reports failure by returning null (or false) and
// leaves what it was given as it was.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "memory/allocation_faults.hpp"

namespace tarnwick {

inline bool refusedOnPurpose() noexcept {
    if constexpr (allocation_faults::kCompiledIn) {
        return allocation_faults::failThisAllocation(allocation_faults::AllocationKind::Raw);
    } else {
        return false;
    }
}

// ---- the heap: arrays of small documents -----------------------------------------

// Null when the memory cannot be had, like malloc.
inline void* allocateBytes(std::size_t bytes) noexcept { return refusedOnPurpose() ? nullptr : std::malloc(bytes); }

// Null when the block cannot be resized; the old block is then still valid.
inline void* reallocateBytes(void* block, std::size_t bytes) noexcept {
    return refusedOnPurpose() ? nullptr : std::realloc(block, bytes);
}

inline void freeBytes(void* block) noexcept { std::free(block); }

// ---- mappings: arrays of large documents ---------------------------------------

// Huge pages are this large on x86-64; mappings start on such a boundary so
// that the kernel can back them with huge pages from their first byte.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Mappings of at least this many bytes are advised to use huge pages. A
// smaller one is a small document's table or output: a huge page would stay
// resident whole for a fraction of its bytes, and 4 KiB pages let it be kept
// for the next such document as it is, without trimming (node_memory.hpp).
constexpr std::size_t kLeastHugePageMappingBytes = std::size_t{8} << 20;

// Address space of bytes (whole pages), aligned to kHugePageBytes, backed by
// memory only where it is written; null when the space cannot be had.
void* reserveMapping(std::size_t bytes) noexcept;

// The mapping of bytes at block made newBytes long (both whole pages), its
// contents kept; it may move, to another aligned place. Null when that fails;
// the old mapping is then as it was.
void* resizeMapping(void* block, std::size_t bytes, std::size_t newBytes) noexcept;

void releaseMapping(void* block, std::size_t bytes) noexcept;

// Advises the whole huge pages inside a heap block to be backed by huge
// pages: a hint for large arrays written once right after they are allocated.
void adviseHugePages(void* block, std::size_t bytes) noexcept;

// The size of the pages that mappings are made of.
std::size_t pageBytes() noexcept;

// Bytes rounded up to whole pages.
inline std::size_t wholePages(std::size_t bytes) noexcept {
    const std::size_t page = pageBytes();
    return (bytes + page - 1) / page * page;
}

// What a mapping of bytes is trimmed to when usedBytes of it are in use: to
// the page, or not at all when it is too small for huge pages, so that the
// thread's next owner of about its size reuses it without a system call.
inline std::size_t trimmedMappingBytes(std::size_t bytes, std::size_t usedBytes) noexcept {
    if (bytes < kLeastHugePageMappingBytes) return bytes;
    return wholePages(usedBytes == 0 ? 1 : usedBytes);
}

// Bytes rounded up to whole huge pages.
constexpr std::size_t wholeHugePages(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace tarnwick
