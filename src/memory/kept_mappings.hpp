// Mappings that a thread keeps after their owners are freed, one of each
// kind, for the next owner of that kind on the thread: memory given back and
// touched again costs a page fault per page, and on virtual machines whose
// host reclaims freed memory it costs far more. What a kept mapping held
// before is never read: its next owner writes what it uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

struct Mapping {
    void* data = nullptr;
    std::size_t bytes = 0;  // whole pages
    // For a kept mapping: whether its owner had more than the limit let the
    // thread keep, a sign that the next owner will need more too.
    bool cut = false;
};

enum class KeptKind : std::uint8_t {
    Records = 0,  // node arrays
    Parents = 1,  // parent indices beside them
    Output = 2,   // a writer's output
    Text = 3,     // the UTF-8 form of a str being parsed
    // The outputs of the threads that help write a large text, lent to
    // each new one by the thread that started it (writer/shared_writing.hpp).
    SharedOutput1 = 4,
    SharedOutput2 = 5,
    SharedOutput3 = 6,
};

// The thread's kept mapping of the kind, now the caller's; empty when there is none.
Mapping takeKeptMapping(KeptKind kind) noexcept;

// The bytes of the thread's kept mapping of the kind, which stays kept; 0 when there is none.
std::size_t keptMappingBytes(KeptKind kind) noexcept;

// Keeps at most limit bytes of the mapping for the thread, if it keeps none
// of the kind already, and releases the rest.
void keepMapping(KeptKind kind, Mapping mapping, std::size_t limit) noexcept;

// A mapping of at least bytes: the kept one of the kind, moved into a larger
// reservation if it is smaller, or a new one. Empty when none can be had; the
// kept one stays kept then. backed is set to the bytes at its start that kept
// memory brought; the mapping's cut says whether that memory was cut to the limit.
Mapping obtainMapping(KeptKind kind, std::size_t bytes, std::size_t& backed) noexcept;

}  // namespace tarnwick
