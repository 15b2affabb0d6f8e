#include "memory/faults_ahead.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <sys/mman.h>

#include "memory/allocation.hpp"

namespace tarnwick {
namespace {

// The helper backs pages in steps of this size, a huge page.
constexpr std::size_t kStepBytes = kHugePageBytes;
// How long the helper sleeps when it is far enough ahead of the writer.
constexpr auto kPause = std::chrono::microseconds(50);

// Backs the pages of [from, to) as a write would, leaving their bytes as they
// are; false where the kernel cannot (before Linux 5.14).
bool back(char* from, char* to) noexcept {
#ifdef MADV_POPULATE_WRITE
    return ::madvise(from, static_cast<std::size_t>(to - from), MADV_POPULATE_WRITE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

}  // namespace

FaultsAhead::FaultsAhead(BackedArray first, BackedArray second) noexcept : arrays_{first, second} {
    std::size_t backedElements = std::numeric_limits<std::size_t>::max();
    for (const BackedArray& array : arrays_) {
        if (array.data != nullptr) backedElements = std::min(backedElements, array.backedBytes / array.elementBytes);
    }
    if (backedElements == std::numeric_limits<std::size_t>::max()) return;  // nothing to back
    startAt_ = backedElements;
    if (backedElements == 0) start();
}

void FaultsAhead::start() noexcept {
    startAt_ = std::numeric_limits<std::size_t>::max();
    if (stopping_.load(std::memory_order_relaxed)) return;
    try {
        helper_ = std::thread([this] { run(); });
    } catch (...) {
        // No helper: the writer takes its faults itself.
    }
}

void FaultsAhead::stop() noexcept {
    stopping_.store(true, std::memory_order_relaxed);
    startAt_ = std::numeric_limits<std::size_t>::max();
    if (helper_.joinable()) helper_.join();
}

void FaultsAhead::run() noexcept {
    std::size_t done[2];
    for (int i = 0; i < 2; ++i) done[i] = arrays_[i].backedBytes / kStepBytes * kStepBytes;
    while (!stopping_.load(std::memory_order_relaxed)) {
        const std::size_t reached = reached_.load(std::memory_order_relaxed);
        const std::size_t goal = reached + std::clamp(reached, kLeastAheadElements, kMostAheadElements);
        bool stepped = false;
        for (int i = 0; i < 2; ++i) {
            const BackedArray& array = arrays_[i];
            const std::size_t wanted = std::min(array.bytes, goal * array.elementBytes);
            if (done[i] >= wanted) continue;
            const std::size_t upTo = std::min(array.bytes, done[i] + kStepBytes);
            if (!back(array.data + done[i], array.data + upTo)) return;
            done[i] = upTo;
            stepped = true;
        }
        if (!stepped) {
            if (done[0] >= arrays_[0].bytes && done[1] >= arrays_[1].bytes) return;
            std::this_thread::sleep_for(kPause);
        }
    }
}

}  // namespace tarnwick
