// The memory of a node table's two parallel arrays, records and their parent
// index, sized for a number of elements and kept for the table's lifetime.
//
// Small tables live on the heap. Large ones get address space of their own,
// aligned and advised to use huge pages, so that their first writes cost a few
// faults instead of one per 4 KiB page; and when such a table is freed, its
// thread keeps the memory (a bounded amount) for its next parse, because memory
// given back and touched again costs those faults again, and on virtual
// machines whose host reclaims freed memory it costs far more. What a reused
// block held before is never read: a table writes every element it uses.
#pragma once

#include <cstddef>

#include "memory/allocation.hpp"
#include "memory/faults_ahead.hpp"
#include "memory/kept_mappings.hpp"

namespace tarnwick {

class NodeMemory {
public:
    // The sizes of one element of each array, fixed for the memory's life.
    NodeMemory(std::size_t recordBytes, std::size_t parentBytes) noexcept
        : recordBytes_(recordBytes), parentBytes_(parentBytes) {}
    NodeMemory(const NodeMemory&) = delete;
    NodeMemory& operator=(const NodeMemory&) = delete;
    NodeMemory(NodeMemory&& other) noexcept;
    NodeMemory& operator=(NodeMemory&& other) noexcept;
    ~NodeMemory() { release(); }

    // Room for at least elements of each array, the contents of the elements
    // in use kept. False when it cannot be had; the memory is then unchanged.
    bool reserve(std::size_t elements) noexcept;

    // Room for at least elements of each array in the mappings the thread
    // kept, taken as they are, without a system call. False, and nothing
    // taken, when either is missing or too small, or the memory is in use.
    bool reserveInKept(std::size_t elements) noexcept;

    // Gives back, as far as it can, the room beyond the first used elements.
    void trim(std::size_t used) noexcept;

    void* records() const noexcept { return records_; }
    void* parents() const noexcept { return parents_; }
    std::size_t capacity() const noexcept { return capacity_; }

    // The two arrays as a FaultsAhead helper backs them: large mappings only,
    // with the part that kept memory already backs; empty ones otherwise.
    BackedArray recordsToBack() const noexcept;
    BackedArray parentsToBack() const noexcept;

    // Arrays of at least this many bytes of records are mapped, not taken
    // from the heap: below it the heap's own reuse serves as well. Above it
    // the heap would map the worst-case reservation afresh for every parse
    // and take a page fault per page written; a mapping kept by the thread
    // is already backed.
    static constexpr std::size_t kMappedRecordBytes = std::size_t{64} << 10;

    // A thread keeps the mapped memory of at most this many bytes (both
    // arrays) after their tables are freed: enough for the node table of a
    // document of several tens of megabytes.
    static constexpr std::size_t kKeptBytesPerThread = std::size_t{256} << 20;

private:
    void release() noexcept;
    bool reserveMapped(std::size_t elements) noexcept;
    bool reserveOnHeap(std::size_t elements) noexcept;
    // Takes the two mappings as the arrays, with the bytes at their starts that are backed already.
    void adoptMappings(Mapping records, std::size_t recordsBacked, Mapping parents, std::size_t parentsBacked) noexcept;

    // A heap block is shrunk only when at least this much of it is unused:
    // realloc shrinks in place, and for less the call is not worth it.
    static constexpr std::size_t kTrimmedHeapBytes = std::size_t{32} << 10;

    std::size_t recordBytes_;
    std::size_t parentBytes_;
    void* records_ = nullptr;
    void* parents_ = nullptr;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
    // Mapped sizes in bytes, whole huge pages.
    std::size_t recordsMapped_ = 0;
    std::size_t parentsMapped_ = 0;
    // Bytes at the start of each mapping that kept memory brought, already backed.
    std::size_t recordsBacked_ = 0;
    std::size_t parentsBacked_ = 0;
    // Whether that kept memory had been cut to the thread's limit: its last
    // table was larger, and this one is likely to outgrow it too.
    bool backedWasCut_ = false;
};

}  // namespace tarnwick
