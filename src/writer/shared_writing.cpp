#include "writer/shared_writing.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "document/parser.hpp"
#include "memory/kept_mappings.hpp"
#include "runtime/interruption.hpp"
#include "runtime/shared_work.hpp"
#include "writer/serializer.hpp"
#include "writer/writer_support.hpp"

namespace tarnwick {
namespace {

// At most this many threads, the caller's included: the walk is bound by
// memory well before more would help.
constexpr unsigned kMostThreads = 4;
constexpr std::array<KeptKind, kMostThreads - 1> kHelperOutputs = {KeptKind::SharedOutput1, KeptKind::SharedOutput2,
                                                                   KeptKind::SharedOutput3};
// What the caller keeps of each helper's output for the next shared text:
// its stretch of a text of up to 64 MB, which most shared texts are.
constexpr std::size_t kKeptHelperBytes = std::size_t{16} << 20;
// A stretch of more than this part of the records (in quarters) leaves the
// other threads too little to gain from; the element is then written alone.
constexpr std::size_t kMostStretchQuarters = 3;
// How often the caller, waiting for a helper, asks whether its own caller
// wants it to stop.
constexpr std::chrono::milliseconds kWaitBetweenChecks{10};

// The child of element whose subtree holds record, or kNoNode. An attribute
// has no parent of its own: the search goes on from the record after it.
NodeIndex childHolding(const NodeTable& table, NodeIndex element, NodeIndex record, NodeIndex end) {
    while (record < end && table.nodes[record].kind == NodeKind::Attribute) ++record;
    for (int steps = 0; record < end && record > element && steps <= kMaxDepth + 1; ++steps) {
        const NodeIndex parent = table.parents[record];
        if (parent == element) return record;
        record = parent;
    }
    return kNoNode;
}

// A subtree as the range of its records.
struct Subtree {
    NodeIndex root;
    NodeIndex end;  // one past its last record

    std::size_t records() const { return end - root; }
};

// The element whose children are cut: the written element itself, or, where
// one child holds most of its records, the descendant below it whose children
// share them out. Its end tag and what follows it up to the written element's
// end are written by the caller once the helpers are done.
Subtree elementToCut(const NodeTable& table, Subtree written) {
    Subtree cut = written;
    for (int level = 0; level < kMaxDepth; ++level) {
        const NodeIndex middle = static_cast<NodeIndex>(cut.root + cut.records() / 2);
        const NodeIndex child = childHolding(table, cut.root, middle, cut.end);
        if (child == kNoNode || table.nodes[child].kind != NodeKind::Element) break;
        const Subtree inside{child, subtreeEnd(table, child)};
        if (inside.records() * 4 <= cut.records() * kMostStretchQuarters) break;
        cut = inside;
    }
    return cut;
}

// Where each stretch starts: the written element for the first, whose walk
// writes the start tags down to the cut element's, then the child of the cut
// element that starts each later one.
struct Stretches {
    std::array<NodeIndex, kMostThreads> starts{};
    unsigned count = 0;

    NodeIndex stopOf(unsigned stretch) const { return stretch + 1 < count ? starts[stretch + 1] : kNoNode; }
};

// Cuts the children of cut at about equal numbers of the written element's
// records; count stays below 2 when they cannot be cut so that every thread's
// part is small enough to gain. The caller's part is the first stretch and
// what follows the cut element.
Stretches cutChildren(const NodeTable& table, Subtree written, Subtree cut, unsigned threads) {
    Stretches stretches;
    stretches.starts[stretches.count++] = written.root;
    const NodeIndex firstChild = table.nodes[cut.root].firstChild;
    for (unsigned part = 1; part < threads; ++part) {
        const auto target = static_cast<NodeIndex>(written.root + written.records() * part / threads);
        const NodeIndex child = childHolding(table, cut.root, std::clamp(target, cut.root, cut.end), cut.end);
        // The first stretch holds the first child at least: its walk then
        // opens the element, which a single text child would not do.
        const NodeIndex after = stretches.count == 1 ? firstChild : stretches.starts[stretches.count - 1];
        if (child == kNoNode || child <= after) continue;
        stretches.starts[stretches.count++] = child;
    }
    if (stretches.count < 2) return stretches;
    std::size_t largest = (stretches.starts[1] - written.root) + (written.end - cut.end);
    for (unsigned stretch = 1; stretch < stretches.count; ++stretch) {
        const NodeIndex stop = stretch + 1 < stretches.count ? stretches.starts[stretch + 1] : cut.end;
        largest = std::max<std::size_t>(largest, stop - stretches.starts[stretch]);
    }
    if (largest * 4 > written.records() * kMostStretchQuarters) stretches.count = 1;
    return stretches;
}

// Tells a helper's walk to stop when the caller is stopped.
class StopCheck final : public InterruptCheck {
public:
    explicit StopCheck(const std::atomic<bool>& stopping) : stopping_(stopping) {}
    void check() override {
        if (stopping_.load(std::memory_order_relaxed)) throw Interrupted();
    }

private:
    const std::atomic<bool>& stopping_;
};

// How the text is written: compact or pretty, and for pretty lines, the
// level below the written element of the children being cut.
struct Writing {
    bool pretty = false;
    std::int32_t childLevel = 1;
};

// A stretch that a helper writes into a buffer of its own.
struct HelperStretch {
    NodeIndex start = kNoNode;
    NodeIndex stopAt = kNoNode;
    std::optional<OutputBuffer> out;
    bool written = false;  // false when the helper failed: the caller then writes the stretch
};

// The helpers of one text, stopped and waited for however the caller's part
// ends; each one's mapping goes back to the caller's thread for the next.
class Helpers {
public:
    Helpers(const NodeTable& table, const Stretches& stretches, Writing writing) noexcept
        : table_(table), writing_(writing) {
        count_ = stretches.count - 1;
        for (unsigned i = 0; i < count_; ++i) {
            HelperStretch& stretch = stretches_[i];
            stretch.start = stretches.starts[i + 1];
            stretch.stopAt = stretches.stopOf(i + 1);
            stretch.out.emplace(takeKeptMapping(kHelperOutputs[i]));
        }
        try {
            for (; started_ < count_; ++started_) threads_[started_] = std::thread([this, i = started_] { run(i); });
        } catch (...) {
            // The caller writes the stretches of helpers that could not be started.
        }
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;
    ~Helpers() {
        stopping_.store(true, std::memory_order_relaxed);
        for (unsigned i = 0; i < started_; ++i)
            if (threads_[i].joinable()) threads_[i].join();
        for (unsigned i = 0; i < count_; ++i)
            keepMapping(kHelperOutputs[i], stretches_[i].out->release(), kKeptHelperBytes);
    }

    // Appends stretch i: the helper's text once it is done, or the stretch
    // written here where it had none to give.
    void appendStretch(unsigned i, OutputBuffer& out) {
        HelperStretch& stretch = stretches_[i];
        if (i < started_) {
            waitFor(i);
            threads_[i].join();
        }
        if (stretch.written) {
            out.append(stretch.out->text());
        } else {
            write(stretch, out);
        }
    }

private:
    void write(const HelperStretch& stretch, OutputBuffer& out) const {
        writeRangeOf(table_, stretch.start, stretch.stopAt, writing_.pretty, writing_.childLevel, out);
    }

    void run(unsigned i) noexcept {
        HelperStretch& stretch = stretches_[i];
        StopCheck check(stopping_);
        const InterruptScope scope(&check);
        try {
            stretch.out->expect(expectedRangeBytes(table_, stretch.start, stretch.stopAt));
            write(stretch, *stretch.out);
            stretch.written = true;
        } catch (...) {
            // Out of memory or stopped: the caller writes the stretch, or is stopping itself.
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        done_[i] = true;
        doneChanged_.notify_all();
    }

    // Waits for helper i, asking now and then whether the caller's own
    // caller wants it to stop: a helper's stretch may take as long as the
    // caller's walk over its own, which asks as it goes.
    void waitFor(unsigned i) {
        InterruptCheck* const interrupts = currentInterruptCheck();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_[i]) {
            if (doneChanged_.wait_for(lock, kWaitBetweenChecks, [&] { return done_[i]; })) break;
            if (interrupts == nullptr) continue;
            lock.unlock();
            interrupts->check();
            lock.lock();
        }
    }

    const NodeTable& table_;
    const Writing writing_;
    std::array<HelperStretch, kMostThreads - 1> stretches_;
    std::array<std::thread, kMostThreads - 1> threads_;
    std::array<bool, kMostThreads - 1> done_{};
    unsigned count_ = 0;
    unsigned started_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable doneChanged_;
};

// The end tag of an element at level, which the caller's walk left open;
// pretty output puts it on a line of its own where the element's children
// took lines of their own.
void appendEndTag(const NodeTable& table, NodeIndex element, std::int32_t level, bool pretty, OutputBuffer& out) {
    using namespace writer_words;
    const std::string_view name = nodeName(table, element);
    if (pretty && hasElementChild(table.nodes, element)) {
        for (std::int32_t i = 0; i < level; ++i) out.append(kIndent);
    }
    out.ensure(kEndTagOpen.size() + name.size() + 2);
    out.put(kEndTagOpen);
    out.put(name);
    out.putByte('>');
    if (pretty) out.putByte('\n');
}

// Levels from element down to its descendant.
std::int32_t levelsBetween(const NodeTable& table, NodeIndex element, NodeIndex descendant) {
    std::int32_t levels = 0;
    for (NodeIndex node = descendant; node != element; node = parentOf(table, node)) ++levels;
    return levels;
}

}  // namespace

bool writeShared(const NodeTable& table, NodeIndex element, bool pretty, OutputBuffer& out) {
    if (element >= table.count || table.parents == nullptr) return false;
    const NodeRecord& record = table.nodes[element];
    if (record.kind != NodeKind::Element || record.firstChild == kNoNode) return false;
    // No subtree holds more records than follow its root: most tables end the test here.
    if (table.count - element < kSharedWritingFromRecords) return false;
    const Subtree written{element, subtreeEnd(table, element)};
    if (written.records() < kSharedWritingFromRecords) return false;
    const unsigned threads = threadsForSharedWork(kMostThreads);
    if (threads < 2) return false;
    const Subtree cut = elementToCut(table, written);
    const Stretches stretches = cutChildren(table, written, cut, threads);
    if (stretches.count < 2) return false;

    std::int32_t level = levelsBetween(table, element, cut.root);
    Helpers helpers(table, stretches, Writing{pretty, level + 1});
    // The first stretch's walk opens the elements down to the cut one and stops at the second stretch.
    writeRangeOf(table, element, stretches.starts[1], pretty, 0, out);
    for (unsigned i = 0; i + 1 < stretches.count; ++i) helpers.appendStretch(i, out);
    // Then each element left open is closed, and what follows it inside its parent is written.
    for (NodeIndex open = cut.root;; open = parentOf(table, open), --level) {
        appendEndTag(table, open, level, pretty, out);
        if (open == element) break;
        const NodeIndex following = table.nodes[open].nextSibling;
        if (following != kNoNode) writeRangeOf(table, following, kNoNode, pretty, level, out);
    }
    return true;
}

}  // namespace tarnwick
