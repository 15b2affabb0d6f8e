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
    limit_ = end_ = begin_ + kept.bytes;
}

OutputBuffer::~OutputBuffer() {
    ahead_.reset();  // no helper may back pages of a mapping that is given back
    keepMapping(KeptKind::Output, Mapping{begin_, static_cast<std::size_t>(end_ - begin_)}, kKeptBytes);
}

void OutputBuffer::expect(std::size_t bytes) noexcept {
    const auto mapped = static_cast<std::size_t>(end_ - begin_);
    if (bytes <= mapped) return;
    ahead_.reset();  // before the mapping moves
    if (resize(wholeHugePages(bytes))) backAhead(mapped);
}

void OutputBuffer::grow(std::size_t n) {
    const auto room = static_cast<std::size_t>(end_ - cursor_);
    if (ahead_.has_value() && room >= n) {
        passCheckpoint();
        limit_ = std::max(limit_, cursor_ + n);
        return;
    }
    const auto used = static_cast<std::size_t>(cursor_ - begin_);
    const auto mapped = static_cast<std::size_t>(end_ - begin_);
    ahead_.reset();  // before the mapping moves
    // Doubling keeps the number of moves logarithmic; a move only remaps pages.
    if (!resize(wholeHugePages(std::max(used + n, mapped * 2)))) throw std::bad_alloc();
    backAhead(mapped);
}

bool OutputBuffer::resize(std::size_t bytes) noexcept {
    const auto used = static_cast<std::size_t>(cursor_ - begin_);
    const auto mapped = static_cast<std::size_t>(end_ - begin_);
    void* grown = begin_ == nullptr ? reserveMapping(bytes) : resizeMapping(begin_, mapped, bytes);
    if (grown == nullptr) return false;
    begin_ = static_cast<char*>(grown);
    cursor_ = begin_ + used;
    limit_ = end_ = begin_ + bytes;
    return true;
}

void OutputBuffer::backAhead(std::size_t backedBytes) noexcept {
    const auto mapped = static_cast<std::size_t>(end_ - begin_);
    if (mapped < kLeastHugePageMappingBytes || backedBytes >= mapped) return;
    // The mapping was made for the text, which is then likely to go past
    // what is backed: the helpers start a stretch before its end.
    ahead_.emplace(BackedArray{begin_, mapped, backedBytes, kBackedUnitBytes, true}, BackedArray{},
                   mapped / kBackedUnitBytes);
    passCheckpoint();
}

void OutputBuffer::passCheckpoint() noexcept {
    ahead_->reached(static_cast<std::size_t>(cursor_ - begin_) / kBackedUnitBytes);
    limit_ = cursor_ + std::min(static_cast<std::size_t>(end_ - cursor_), kCheckpointBytes);
}

}  // namespace tarnwick
