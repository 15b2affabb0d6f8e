// Appends to a std::string through a raw cursor: room is made once for a
// piece of known greatest size, and the bytes are then stored without a
// capacity check or a library call each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarnwick {

class OutputBuffer {
public:
    explicit OutputBuffer(std::string& out) : out_(out) {
        cursor_ = out_.data() + out_.size();
        limit_ = cursor_;
    }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Gives the string back its true length; must be called once at the end.
    void finish() { out_.resize(used()); }

    // Makes room for n more bytes; put and putByte then need no check.
    void ensure(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - cursor_) < n) grow(n);
    }

    void putByte(char byte) { *cursor_++ = byte; }

    void put(std::string_view bytes) {
        copyShort(cursor_, bytes.data(), bytes.size());
        cursor_ += bytes.size();
    }

    void append(std::string_view bytes) {
        ensure(bytes.size());
        put(bytes);
    }

private:
    // The string grows by resizing within its reserve a chunk at a time, so
    // the zero fill of resize stays small and touches memory about to be written.
    static constexpr std::size_t kChunk = 64 * 1024;

    std::size_t used() const { return static_cast<std::size_t>(cursor_ - out_.data()); }

    void grow(std::size_t n) {
        const std::size_t at = used();
        out_.resize(at + std::max(n, kChunk));
        cursor_ = out_.data() + at;
        limit_ = out_.data() + out_.size();
    }

    // Names and values are mostly short: overlapping fixed-size copies beat a
    // call into the library's copy routine, and never read past the source.
    static void copyShort(char* to, const char* from, std::size_t n) {
        if (n >= 8) {
            if (n > 16) {
                std::memcpy(to, from, n);
                return;
            }
            std::uint64_t head;
            std::uint64_t tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
            return;
        }
        if (n >= 4) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }

    std::string& out_;
    char* cursor_;
    char* limit_;
};

}  // namespace tarnwick
