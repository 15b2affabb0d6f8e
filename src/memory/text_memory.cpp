#include "memory/text_memory.hpp"

#include <utility>

#include "memory/allocation.hpp"
#include "memory/kept_mappings.hpp"

namespace tarnwick {

TextMemory::TextMemory(TextMemory&& other) noexcept { *this = std::move(other); }

TextMemory& TextMemory::operator=(TextMemory&& other) noexcept {
    if (this == &other) return *this;
    release();
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    mapped_ = std::exchange(other.mapped_, false);
    return *this;
}

bool TextMemory::reserve(std::size_t bytes) noexcept {
    release();
    if (bytes >= kMappedBytes) return reserveMapped(wholePages(bytes));
    data_ = static_cast<char*>(allocateBytes(bytes == 0 ? 1 : bytes));
    if (data_ == nullptr) return false;
    bytes_ = bytes;
    return true;
}

// The kept mapping as it is when it is large enough, moved into a larger
// reservation (its backed pages with it) when it is not, or a new one.
bool TextMemory::reserveMapped(std::size_t bytes) noexcept {
    Mapping mapping = takeKeptMapping(KeptKind::Text);
    if (mapping.data != nullptr && mapping.bytes < bytes) {
        if (void* grown = resizeMapping(mapping.data, mapping.bytes, bytes)) {
            mapping = Mapping{grown, bytes};
        } else {
            keepMapping(KeptKind::Text, mapping, mapping.bytes);
            mapping = Mapping{};
        }
    }
    if (mapping.data == nullptr) {
        void* fresh = reserveMapping(bytes);
        if (fresh == nullptr) return false;
        mapping = Mapping{fresh, bytes};
    }
    data_ = static_cast<char*>(mapping.data);
    bytes_ = mapping.bytes;
    mapped_ = true;
    return true;
}

void TextMemory::trim(std::size_t used) noexcept {
    // A mapping too small for huge pages stays whole, so that the thread's
    // next text of about its size reuses it without a system call; a larger
    // one would otherwise hold its unused end, resident if it was touched
    // before, as long as the text lives.
    if (!mapped_ || bytes_ < kLeastHugePageMappingBytes) return;
    const std::size_t trimmed = wholePages(used == 0 ? 1 : used);
    if (trimmed >= bytes_) return;
    resizeMapping(data_, bytes_, trimmed);
    bytes_ = trimmed;
}

void TextMemory::release() noexcept {
    if (mapped_) {
        keepMapping(KeptKind::Text, Mapping{data_, bytes_}, kKeptBytesPerThread);
    } else {
        freeBytes(data_);
    }
    data_ = nullptr;
    bytes_ = 0;
    mapped_ = false;
}

}  // namespace tarnwick
