/*
 * Holds a thread-local slot per kind, filled when an owner gives its mapping up and emptied when
 * the next one takes it. Obtaining tries the slot first, then growth of what it held, then a fresh
 * reservation. No locking is needed, since each thread reaches only its own slots.
 */
#include "memory/kept_mappings.hpp"

#include <algorithm>
#include <utility>

#include "memory/allocation.hpp"

namespace tarnwick {
namespace {

// Must cover every KeptKind value, as these index the slots unchecked.
constexpr std::size_t kKinds = 7;

// Trivially destructible, so that it can be read however late an owner is
// freed; the guard below gives the mappings back when the thread ends.
struct KeptMappings {
    Mapping slots[kKinds];
    bool closed = false;
};

thread_local KeptMappings kept;

struct KeptMappingsGuard {
    bool armed = false;
    ~KeptMappingsGuard() {
        if (!armed) return;
        for (Mapping& slot : kept.slots) releaseMapping(slot.data, slot.bytes);
        kept = KeptMappings{};
        // Set after the reset, which clears it; owners freed later then release directly.
        kept.closed = true;
    }
};

thread_local KeptMappingsGuard guard;

}  // namespace

Mapping takeKeptMapping(KeptKind kind) noexcept {
    return std::exchange(kept.slots[static_cast<std::size_t>(kind)], Mapping{});
}

std::size_t keptMappingBytes(KeptKind kind) noexcept { return kept.slots[static_cast<std::size_t>(kind)].bytes; }

void keepMapping(KeptKind kind, Mapping mapping, std::size_t limit) noexcept {
    if (mapping.data == nullptr) return;
    Mapping& slot = kept.slots[static_cast<std::size_t>(kind)];
    if (kept.closed || slot.data != nullptr) {
        releaseMapping(mapping.data, mapping.bytes);
        return;
    }
    guard.armed = true;  // so that the thread's end gives the mapping back
    // Rounds the limit down to whole pages: with 4096-byte pages, 10000 keeps at most 8192, and
    // 4000 keeps nothing.
    const std::size_t bytes = std::min(mapping.bytes, limit / pageBytes() * pageBytes());
    if (bytes == 0) {
        releaseMapping(mapping.data, mapping.bytes);
        return;
    }
    slot = Mapping{resizeMapping(mapping.data, mapping.bytes, bytes), bytes, bytes < mapping.bytes};
}

Mapping obtainMapping(KeptKind kind, std::size_t bytes, std::size_t& backed) noexcept {
    backed = 0;
    const Mapping keptOne = takeKeptMapping(kind);
    if (keptOne.data != nullptr) {
        backed = std::min(keptOne.bytes, bytes);
        if (keptOne.bytes >= bytes) return keptOne;
        if (void* grown = resizeMapping(keptOne.data, keptOne.bytes, bytes)) return Mapping{grown, bytes, keptOne.cut};
        backed = 0;
        // Taking emptied the slot, so this puts the mapping back, uncut because its own size is
        // the limit.
        keepMapping(kind, keptOne, keptOne.bytes);
    }
    void* fresh = reserveMapping(bytes);
    return fresh ? Mapping{fresh, bytes} : Mapping{};
}

}  // namespace tarnwick
