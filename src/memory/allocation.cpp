/*
 * Reserves, resizes and releases anonymous mappings that start on a huge page boundary, and
 * advises the kernel where to use huge pages. Growing builds on reserving: a fresh aligned range
 * is taken first and the old pages are moved into it, so a failure at either step leaves the old
 * mapping in place.
 */
#include "memory/allocation.hpp"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace tarnwick {
namespace {

void* mapAligned(std::size_t bytes) noexcept {
    // One huge page more than asked, then the misaligned ends are given back.
    const std::size_t padded = bytes + kHugePageBytes;
    void* mapped = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // With 2 MiB huge pages, 4 MiB asked and a start at 5 MiB, 6 MiB are mapped, aligned is 6 MiB,
    // and 1 MiB is given back at each end.
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~std::uintptr_t{kHugePageBytes - 1};
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = start + padded - (aligned + bytes);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

std::size_t pageBytes() noexcept {
    static const auto bytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

void* reserveMapping(std::size_t bytes) noexcept {
    if (refusedOnPurpose()) return nullptr;
    void* block = mapAligned(bytes);
#ifdef MADV_HUGEPAGE
    // A hint: where transparent huge pages are off, the mapping works as well.
    if (block != nullptr && bytes >= kLeastHugePageMappingBytes) ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void* resizeMapping(void* block, std::size_t bytes, std::size_t newBytes) noexcept {
    if (newBytes <= bytes) {
        if (newBytes < bytes) ::munmap(static_cast<char*>(block) + newBytes, bytes - newBytes);
        return block;
    }
    // The pages move into a new aligned reservation without being copied.
    void* target = reserveMapping(newBytes);
    if (target == nullptr) return nullptr;
    // MREMAP_FIXED replaces the first bytes of the reservation with the old pages; the rest of it
    // stays mapped behind them as the new room.
    void* moved = ::mremap(block, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        ::munmap(target, newBytes);
        return nullptr;
    }
    return moved;
}

void adviseHugePages(void* block, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (start + kHugePageBytes - 1) & ~std::uintptr_t{kHugePageBytes - 1};
    // Start rounds up and end rounds down, so a block from 3 to 9 MiB is advised from 4 to 8 MiB.
    const std::uintptr_t end = (start + bytes) & ~std::uintptr_t{kHugePageBytes - 1};
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

void releaseMapping(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) ::munmap(block, bytes);
}

}  // namespace tarnwick
