// The text a writer produces, appended through a raw cursor: room is made
// once for a piece of known greatest size, and the bytes are then stored
// without a check or a library call each.
//
// The bytes live in a mapping that grows in place or moves without being
// copied, so a guess at the output's size (expect) that falls short costs
// little; and when the buffer is done with, its thread keeps the mapping (up
// to kKeptBytes) for the next one, whose pages are then already there: fresh
// pages cost a fault each, which was a large part of writing a big document.
//
// A text that outgrows the kept mapping is written into pages that helper
// threads back a stretch ahead of the writer (memory/faults_ahead.hpp), so
// that the kernel's zeroing of fresh pages runs beside the writing. The
// writer tells them how far it has come whenever it passes a checkpoint:
// limit() then stops short of the mapping's end, at the next one, and
// ensure() finds there is room after all; between checkpoints nothing
// changes for the stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "memory/faults_ahead.hpp"
#include "memory/kept_mappings.hpp"

namespace tarnwick {

class OutputBuffer {
public:
    OutputBuffer() noexcept;
    // Writes into room the caller owns, of that many bytes, for as long as
    // the text fits; the rest goes on in a mapping of the buffer's own, so
    // that the text is then leftInRoom() followed by text().
    OutputBuffer(char* room, std::size_t bytes) noexcept;
    // Writes from the start of a mapping lent by another thread, which
    // takes it back with release() once the text is read: a thread made
    // for one text keeps no mapping of its own for the next.
    explicit OutputBuffer(Mapping lent) noexcept;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer();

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

    // Makes room at once for a text expected to come to about this many
    // bytes in all, so that a large one is mapped once and its pages can be
    // backed ahead; a longer text still grows the buffer. Room that cannot
    // be had now is left to the growth that needs it.
    void expect(std::size_t bytes) noexcept;

    // For a writer that keeps the cursor in a local of its own while it
    // stores: the cursor and limit it starts from, and the cursor it stopped at.
    char* cursor() const noexcept { return cursor_; }
    char* limit() const noexcept { return limit_; }
    void moveTo(char* cursor) noexcept { cursor_ = cursor; }

    std::string_view text() const noexcept { return {begin_, static_cast<std::size_t>(cursor_ - begin_)}; }

    // The buffer's mapping, now the caller's; the buffer is then empty and
    // keeps nothing when it is freed. Not for a buffer in given room.
    Mapping release() noexcept;

    // Whether the buffer still writes in the room it was given.
    bool inGivenRoom() const noexcept { return inGivenRoom_; }
    // The start of the text, left in the given room when the text went on
    // past it; empty before that.
    std::string_view leftInRoom() const noexcept { return leftInRoom_; }

    // A thread keeps the mapping of at most this many bytes between texts:
    // room for the output of documents of tens of megabytes.
    static constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

    // While pages are backed ahead, the writer reports its progress every
    // this many bytes: often enough for helpers that stay megabytes ahead,
    // and rarely enough that the reports cost nothing measurable.
    static constexpr std::size_t kCheckpointBytes = std::size_t{1} << 20;

    // The helpers count the text in units of this size, and keep from
    // FaultsAhead::kLeastAheadElements to kMostAheadElements of them backed
    // ahead of the writer: 2 to 16 MiB, as for the node records of a parse.
    static constexpr std::size_t kBackedUnitBytes = 32;

    // The first and the last Width bytes of n (Width <= n <= 2 * Width).
    template <std::size_t Width>
    static void copyOverlapping(char* to, const char* from, std::size_t n) {
        char head[Width];
        char tail[Width];
        std::memcpy(head, from, Width);
        std::memcpy(tail, from + n - Width, Width);
        std::memcpy(to, head, Width);
        std::memcpy(to + n - Width, tail, Width);
    }

    // Names and values are mostly short: overlapping fixed-size copies beat
    // a call into the library's copy routine, and never read past the source.
    static void copyShort(char* to, const char* from, std::size_t n) {
        if (n > 16) {
            if (n > 32) {
                std::memcpy(to, from, n);
                return;
            }
            copyOverlapping<16>(to, from, n);
            return;
        }
        if (n >= 8) {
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

private:
    void grow(std::size_t n);
    // Writes from the start of the mapping the thread kept, if it kept one.
    void adoptKeptMapping() noexcept;
    // Writes from the start of the mapping, unless it is empty.
    void adopt(Mapping mapping) noexcept;
    // Leaves the text so far in the given room and goes on in a mapping with room for n bytes.
    void leaveGivenRoom(std::size_t n);
    // Maps bytes in all (whole huge pages) for the text; false when they cannot be had.
    bool resize(std::size_t bytes) noexcept;
    // Has helpers back the pages past the first backedBytes, when the mapping is large.
    void backAhead(std::size_t backedBytes) noexcept;
    // Tells the helpers how far the writer has come, and moves limit_ to the next checkpoint.
    void passCheckpoint() noexcept;

    char* begin_ = nullptr;
    char* cursor_ = nullptr;
    char* limit_ = nullptr;  // end_, or the next checkpoint while pages are backed ahead
    char* end_ = nullptr;    // the end of the mapping
    std::optional<FaultsAhead> ahead_;
    bool inGivenRoom_ = false;
    std::string_view leftInRoom_;
};

}  // namespace tarnwick
