#include "writer/output_buffer.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "memory/allocation.hpp"

namespace tarnwick {
namespace {

// The mapping a thread keeps between texts. Trivially destructible, so it
// can be read however late a text is freed; the guard gives it back when the
// thread ends.
struct KeptOutput {
    char* data = nullptr;
    std::size_t bytes = 0;
    bool closed = false;
};

thread_local KeptOutput keptOutput;

struct KeptOutputGuard {
    bool armed = false;
    ~KeptOutputGuard() {
        if (!armed) return;
        releaseMapping(keptOutput.data, keptOutput.bytes);
        keptOutput = KeptOutput{};
        keptOutput.closed = true;
    }
};

thread_local KeptOutputGuard keptOutputGuard;

}  // namespace

OutputBuffer::OutputBuffer() noexcept {
    if (keptOutput.data == nullptr) return;
    begin_ = cursor_ = std::exchange(keptOutput.data, nullptr);
    limit_ = begin_ + std::exchange(keptOutput.bytes, 0);
}

OutputBuffer::~OutputBuffer() {
    if (begin_ == nullptr) return;
    const auto bytes = static_cast<std::size_t>(limit_ - begin_);
    if (keptOutput.closed || keptOutput.data != nullptr) {
        releaseMapping(begin_, bytes);
        return;
    }
    keptOutputGuard.armed = true;  // so that the thread's end gives the mapping back
    const std::size_t kept = std::min(bytes, kKeptBytes);
    keptOutput.data = static_cast<char*>(resizeMapping(begin_, bytes, kept));
    keptOutput.bytes = kept;
}

void OutputBuffer::grow(std::size_t n) {
    const auto used = static_cast<std::size_t>(cursor_ - begin_);
    const auto bytes = static_cast<std::size_t>(limit_ - begin_);
    // Doubling keeps the number of moves logarithmic; a move only remaps pages.
    const std::size_t wanted = wholeHugePages(std::max(used + n, bytes * 2));
    void* grown = begin_ == nullptr ? reserveMapping(wanted) : resizeMapping(begin_, bytes, wanted);
    if (grown == nullptr) throw std::bad_alloc();
    begin_ = static_cast<char*>(grown);
    cursor_ = begin_ + used;
    limit_ = begin_ + wanted;
}

}  // namespace tarnwick
