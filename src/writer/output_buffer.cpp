#include "writer/output_buffer.hpp"

#include <algorithm>
#include <new>

#include "memory/allocation.hpp"
#include "memory/kept_mappings.hpp"

namespace tarnwick {

OutputBuffer::OutputBuffer() noexcept { adoptKeptMapping(); }

OutputBuffer::OutputBuffer(char* room, std::size_t bytes) noexcept
    : begin_(room), cursor_(room), limit_(room + bytes), end_(room + bytes), inGivenRoom_(true) {}

OutputBuffer::OutputBuffer(Mapping lent) noexcept { adopt(lent); }

Mapping OutputBuffer::release() noexcept {
    ahead_.reset();  // no helper may back pages of a mapping that changes hands
    const Mapping mapping{begin_, static_cast<std::size_t>(end_ - begin_)};
    begin_ = cursor_ = limit_ = end_ = nullptr;
    return mapping;
}

OutputBuffer::~OutputBuffer() {
    if (inGivenRoom_) return;  // the room is the caller's, and nothing else was taken
    ahead_.reset();  // no helper may back pages of a mapping that is given back
    keepMapping(KeptKind::Output, Mapping{begin_, static_cast<std::size_t>(end_ - begin_)}, kKeptBytes);
}

void OutputBuffer::expect(std::size_t bytes) noexcept {
    // The given room stays in use until the text outgrows it.
    if (inGivenRoom_) return;
    const auto mapped = static_cast<std::size_t>(end_ - begin_);
    if (bytes <= mapped) return;
    ahead_.reset();  // before the mapping moves
    if (resize(wholeHugePages(bytes))) backAhead(mapped);
}

void OutputBuffer::grow(std::size_t n) {
    if (inGivenRoom_) {
        leaveGivenRoom(n);
        return;
    }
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
    // The next checkpoint may lie closer than n bytes: the caller stores all n before it looks at the limit again.
    limit_ = std::max(limit_, cursor_ + n);
}

void OutputBuffer::leaveGivenRoom(std::size_t n) {
    leftInRoom_ = text();
    begin_ = cursor_ = limit_ = end_ = nullptr;
    inGivenRoom_ = false;  // from here the buffer owns what it holds, and keeps it when done
    adoptKeptMapping();
    if (static_cast<std::size_t>(end_ - begin_) < n && !resize(wholeHugePages(n))) throw std::bad_alloc();
}

void OutputBuffer::adoptKeptMapping() noexcept { adopt(takeKeptMapping(KeptKind::Output)); }

void OutputBuffer::adopt(Mapping mapping) noexcept {
    if (mapping.data == nullptr) return;
    begin_ = cursor_ = static_cast<char*>(mapping.data);
    limit_ = end_ = begin_ + mapping.bytes;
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
