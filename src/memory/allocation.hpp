// The raw allocations of the core: the node array and the parent index, which
// are grown with realloc. Every such allocation goes through these, so that a
// fault-injection build can make any one of them fail.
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

// Null when the memory cannot be had, like malloc.
inline void* allocateBytes(std::size_t bytes) noexcept { return refusedOnPurpose() ? nullptr : std::malloc(bytes); }

// Null when the block cannot be resized; the old block is then still valid.
inline void* reallocateBytes(void* block, std::size_t bytes) noexcept {
    return refusedOnPurpose() ? nullptr : std::realloc(block, bytes);
}

inline void freeBytes(void* block) noexcept { std::free(block); }

}  // namespace tarnwick
