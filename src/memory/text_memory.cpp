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

bool TextMemory::reserveMapped(std::size_t bytes) noexcept {
    // Whatever kept memory brings is written before it is read.
    std::size_t backedAlready = 0;
    const Mapping mapping = obtainMapping(KeptKind::Text, bytes, backedAlready);
    if (mapping.data == nullptr) return false;
    data_ = static_cast<char*>(mapping.data);
    bytes_ = mapping.bytes;
    mapped_ = true;
    return true;
}

void TextMemory::trim(std::size_t used) noexcept {
    // A larger mapping would otherwise hold its unused end, resident if it
    // was touched before, as long as the text lives.
    if (!mapped_) return;
    const std::size_t trimmed = trimmedMappingBytes(bytes_, used);
    if (trimmed >= bytes_) return;
    resizeMapping(data_, bytes_, trimmed);  // shrinking stays in place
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
