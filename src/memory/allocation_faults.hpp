// Allocation failures on purpose, for tests: while a plan is armed on a
// thread, its allocations are counted and the chosen one fails, so that a
// test can walk the single error path of every allocation a call makes.
//
// Two kinds of allocation take part: the raw allocations of memory/allocation.hpp
// (which then return null), and, in a build that links the replaced global
// operator new, every operator new and new[] (which then throws
// std::bad_alloc, or returns null in its nothrow forms). Builds made without
// the fault-injection option compile the check out of the raw wrappers.
#pragma once

#include <cstdint>

namespace tarnwick::allocation_faults {

#ifdef TARNWICK_FAULT_INJECTION
constexpr bool kCompiledIn = true;
#else
constexpr bool kCompiledIn = false;
#endif

enum class AllocationKind : std::uint8_t {
    Raw = 0,          // the wrappers of memory/allocation.hpp
    OperatorNew = 1,  // global operator new and new[], all forms
};

struct Plan {
    // 1-based position, among the allocations counted from arming on, of the
    // first one to fail; 0 fails none and only counts.
    std::uint64_t failAt = 0;
    // A second position that fails, 0 for none: one failure that a call
    // absorbs (a large request refused, a smaller one made instead) can then
    // be followed by one on the path it leads to.
    std::uint64_t alsoFailAt = 0;
    // Whether every counted allocation after the first failure fails too, as
    // when memory stays exhausted, or only that one, as when a large request
    // is refused and smaller ones still succeed.
    bool persistent = false;
    // Whether operator new counts, or only the raw allocations.
    bool countOperatorNew = true;
};

struct Outcome {
    std::uint64_t counted = 0;  // allocations counted while armed
    std::uint64_t failed = 0;   // of those, the ones made to fail
};

// Plans belong to the calling thread: allocations on other threads are
// neither counted nor failed. Arming replaces any plan already armed.
void arm(const Plan& plan) noexcept;

// Ends the thread's plan and says what it did; nothing fails afterwards.
Outcome disarm() noexcept;

// Whether this allocation must fail; counts it when a plan is armed. Called
// by the allocation wrappers and by the replaced operator new only.
bool failThisAllocation(AllocationKind kind) noexcept;

// Arms a plan for its lifetime, so that no exception leaves one armed.
class ArmedPlan {
public:
    explicit ArmedPlan(const Plan& plan) noexcept { arm(plan); }
    ArmedPlan(const ArmedPlan&) = delete;
    ArmedPlan& operator=(const ArmedPlan&) = delete;
    ~ArmedPlan() {
        if (!finished_) disarm();
    }

    Outcome finish() noexcept {
        finished_ = true;
        return disarm();
    }

private:
    bool finished_ = false;
};

}  // namespace tarnwick::allocation_faults
