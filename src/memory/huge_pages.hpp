// Advice for large arrays that are written once, front to back, right after
// they are allocated: backed by huge pages, their first writes cost a few page
// faults instead of one per 4 KiB page, which can be most of the time a pass
// over a large document takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace tarnwick {

inline void adviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    // Only whole huge pages inside the block; the advice is a hint and may be refused.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace tarnwick
