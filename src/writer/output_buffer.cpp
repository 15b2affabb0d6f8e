#include "writer/output_buffer.hpp"

#include <algorithm>
#include <new>

#include "memory/allocation.hpp"
#include "memory/kept_mappings.hpp"

namespace tarnwick {

OutputBuffer::OutputBuffer() noexcept {
    const Mapping kept = takeKeptMapping(KeptKind::Output);
    if (kept.data == nullptr) return;
    begin_ = cursor_ = static_cast<char*>(kept.data);
    limit_ = begin_ + kept.bytes;
}

OutputBuffer::~OutputBuffer() {
    keepMapping(KeptKind::Output, Mapping{begin_, static_cast<std::size_t>(limit_ - begin_)}, kKeptBytes);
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
