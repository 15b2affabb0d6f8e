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

FaultsAhead::FaultsAhead(BackedArray first, BackedArray second, std::size_t expectedElements) noexcept
    : arrays_{first, second} {
    std::size_t backedElements = std::numeric_limits<std::size_t>::max();
    bool likelyOutgrown = false;
    for (int i = 0; i < 2; ++i) {
        const BackedArray& array = arrays_[i];
        nextStep_[i].store(array.backedBytes / kStepBytes, std::memory_order_relaxed);
        if (array.data == nullptr) continue;
        backedElements = std::min(backedElements, array.backedBytes / array.elementBytes);
        likelyOutgrown = likelyOutgrown || array.likelyOutgrown;
    }
    if (backedElements == std::numeric_limits<std::size_t>::max()) return;  // nothing to back
    if (backedElements == 0) {
        startAt_ = expectedElements >= kExpectedHelpedElements ? 0 : kLeastHelpedElements;
    } else if (likelyOutgrown) {
        // Early enough that the helpers are ahead when the writer gets there.
        startAt_ = backedElements - std::min(backedElements, kMostAheadElements);
    } else {
        startAt_ = backedElements;
    }
    if (startAt_ == 0) start();
}

void FaultsAhead::start() noexcept {
    startAt_ = std::numeric_limits<std::size_t>::max();
    if (stopping_.load(std::memory_order_relaxed)) return;
    // The writer needs a thread of its own beside the helpers.
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMostHelpers);
    try {
        for (; started_ < helpers; ++started_) helpers_[started_] = std::thread([this] { run(); });
    } catch (...) {
        // Fewer helpers or none: the writer takes the rest of its faults itself.
    }
}

void FaultsAhead::stop() noexcept {
    stopping_.store(true, std::memory_order_relaxed);
    startAt_ = std::numeric_limits<std::size_t>::max();
    for (unsigned h = 0; h < started_; ++h) helpers_[h].join();
    started_ = 0;
}

void FaultsAhead::run() noexcept {
    while (!stopping_.load(std::memory_order_relaxed)) {
        const std::size_t reached = reached_.load(std::memory_order_relaxed);
        const std::size_t goal = reached + std::clamp(reached, kLeastAheadElements, kMostAheadElements);
        // Of the arrays' next steps within the goal, the one the writer comes
        // to first: a step of parents covers eight of records, and the first
        // of each is wanted at once.
        int chosen = -1;
        std::size_t chosenStep = 0;
        std::size_t chosenElement = std::numeric_limits<std::size_t>::max();
        bool finished = true;
        for (int i = 0; i < 2; ++i) {
            const BackedArray& array = arrays_[i];
            std::size_t step = nextStep_[i].load(std::memory_order_relaxed);
            // Steps the writer has passed it has backed itself.
            const std::size_t passed = reached * array.elementBytes / kStepBytes;
            if (step < passed && nextStep_[i].compare_exchange_weak(step, passed, std::memory_order_relaxed)) {
                step = passed;
            }
            if (step * kStepBytes < array.bytes) finished = false;
            if (step * kStepBytes >= std::min(array.bytes, goal * array.elementBytes)) continue;
            const std::size_t element = step * kStepBytes / array.elementBytes;
            if (element < chosenElement) {
                chosen = i;
                chosenStep = step;
                chosenElement = element;
            }
        }
        if (finished) return;
        if (chosen < 0) {
            std::this_thread::sleep_for(kPause);
            continue;
        }
        // Another helper may take the step first; the loop then looks again.
        if (!nextStep_[chosen].compare_exchange_weak(chosenStep, chosenStep + 1, std::memory_order_relaxed)) continue;
        const BackedArray& array = arrays_[chosen];
        const std::size_t from = chosenStep * kStepBytes;
        if (!back(array.data + from, array.data + std::min(array.bytes, from + kStepBytes))) return;
    }
}

}  // namespace tarnwick
