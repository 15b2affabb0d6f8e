// Memory that a text is written into once and read from for its owner's
// lifetime: the UTF-8 form of a str that a document parses.
//
// A small text lives on the heap. A large one gets a mapping, which its
// thread keeps (a bounded amount) when the owner is freed, for the next such
// text: memory given back and touched again costs a page fault per page,
// which on this kind of machine costs more than the encoding itself. What a
// kept mapping held before is never read: its next owner writes what it uses.
#pragma once

#include <cstddef>

namespace tarnwick {

class TextMemory {
public:
    TextMemory() noexcept = default;
    TextMemory(const TextMemory&) = delete;
    TextMemory& operator=(const TextMemory&) = delete;
    TextMemory(TextMemory&& other) noexcept;
    TextMemory& operator=(TextMemory&& other) noexcept;
    ~TextMemory() { release(); }

    // Room for at least bytes, what it held before dropped. False when it
    // cannot be had; the memory is then empty.
    bool reserve(std::size_t bytes) noexcept;

    // Gives back, as far as it pays, the room beyond the first used bytes.
    void trim(std::size_t used) noexcept;

    char* data() const noexcept { return data_; }
    std::size_t capacity() const noexcept { return bytes_; }

    // Texts of at least this many bytes of room are mapped: below it the
    // heap's own reuse serves as well.
    static constexpr std::size_t kMappedBytes = std::size_t{64} << 10;

    // A thread keeps a mapping of at most this many bytes after its text is
    // freed: room for the text of a document of several megabytes.
    static constexpr std::size_t kKeptBytesPerThread = std::size_t{64} << 20;

private:
    void release() noexcept;
    bool reserveMapped(std::size_t bytes) noexcept;

    char* data_ = nullptr;
    std::size_t bytes_ = 0;  // whole pages when mapped
    bool mapped_ = false;
};

}  // namespace tarnwick
