// Takes the page faults of a large array's first writes on another thread,
// a bounded stretch ahead of the thread that writes it.
//
// A node table of a large document is written once, front to back, mostly in
// memory the process has never touched: each fresh huge page then costs the
// kernel a zeroing that the writer waits for, which in a fresh process or past
// the memory a thread keeps was a third of the parse. A helper thread asks the
// kernel to back the pages just ahead of the writer, so that the zeroing runs
// beside the writing. It never reads or writes the array's bytes: it only
// makes the kernel back pages, and what the writer stores is all there is.
#pragma once

#include <atomic>
#include <cstddef>
#include <limits>
#include <thread>

namespace tarnwick {

// One array to back: its start, its mapped length, the bytes already backed
// at its start, the bytes of one element, and whether the writer is likely
// to go past what is backed (kept memory that was cut to the thread's limit).
struct BackedArray {
    char* data = nullptr;
    std::size_t bytes = 0;
    std::size_t backedBytes = 0;
    std::size_t elementBytes = 0;
    bool likelyOutgrown = false;
};

class FaultsAhead {
public:
    // Arrays written element by element in step (empty ones when there is
    // nothing to back), expected to receive about expectedElements. The
    // helpers start together: at once when nothing is backed and the table
    // is expected to be large, once it proves large when it is expected to be
    // small (a thread costs more than a small table's faults), a stretch
    // before the end of what is backed when that is likely to be outgrown,
    // and otherwise once the writer passes that end, so that a parse that
    // stays in kept memory starts no thread. One that cannot be started
    // changes nothing but the time.
    FaultsAhead(BackedArray first, BackedArray second, std::size_t expectedElements) noexcept;
    FaultsAhead(const FaultsAhead&) = delete;
    FaultsAhead& operator=(const FaultsAhead&) = delete;
    ~FaultsAhead() { stop(); }

    // The writer has stored this many elements of each array.
    void reached(std::size_t elements) noexcept {
        reached_.store(elements, std::memory_order_relaxed);
        if (elements >= startAt_) start();
    }

    // Waits for the helpers to finish; no page is backed by them afterwards,
    // so the arrays may then be moved or given back.
    void stop() noexcept;

    // How far ahead of the writer the helpers back pages, in elements: as far
    // as the writer has come, within these bounds. Enough to cover a few
    // milliseconds of writing, and for a small table little more than it
    // uses, since what is backed beyond the end is given back unused.
    static constexpr std::size_t kLeastAheadElements = std::size_t{1} << 16;
    static constexpr std::size_t kMostAheadElements = std::size_t{1} << 19;

    // Helpers that share the steps. Where fresh memory is slow to come by (a
    // virtual machine whose host backs it anew, about 1 GB/s per thread),
    // one falls far behind a writer of 4 GB/s of records. At most half the
    // processor's threads, the writer's included.
    static constexpr unsigned kMostHelpers = 4;

    // In fresh memory, a table expected to hold at least kExpectedHelpedElements
    // starts its helpers at once; any other starts them once it holds
    // kLeastHelpedElements, so that a small one is written without them:
    // starting them, their stacks and the code they run cost more than its
    // faults. The expectation is a guess from the text's length that
    // undercounts markup-dense texts, hence the lower bound.
    static constexpr std::size_t kExpectedHelpedElements = std::size_t{1} << 16;
    static constexpr std::size_t kLeastHelpedElements = std::size_t{1} << 17;

private:
    void start() noexcept;
    void run() noexcept;

    std::size_t startAt_ = std::numeric_limits<std::size_t>::max();
    unsigned started_ = 0;
    BackedArray arrays_[2];
    // The next step of each array that no helper has taken yet.
    std::atomic<std::size_t> nextStep_[2];
    std::atomic<std::size_t> reached_{0};
    std::atomic<bool> stopping_{false};
    std::thread helpers_[kMostHelpers];
};

}  // namespace tarnwick
