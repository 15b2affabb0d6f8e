#include "memory/allocation_faults.hpp"

namespace tarnwick::allocation_faults {
namespace {

struct ThreadPlan {
    Plan plan;
    Outcome outcome;
    bool armed;
};

// Constant-initialised and trivially destructible, so that reading it from
// operator new never allocates, registers a destructor or runs a guard.
thread_local ThreadPlan current{};

}  // namespace

void arm(const Plan& plan) noexcept { current = ThreadPlan{plan, Outcome{}, true}; }

Outcome disarm() noexcept {
    const Outcome outcome = current.outcome;
    current = ThreadPlan{};
    return outcome;
}

bool failThisAllocation(AllocationKind kind) noexcept {
    ThreadPlan& state = current;
    if (!state.armed) return false;
    if (kind == AllocationKind::OperatorNew && !state.plan.countOperatorNew) return false;
    const std::uint64_t position = ++state.outcome.counted;
    const std::uint64_t failAt = state.plan.failAt;
    const bool fails = (failAt != 0 && (position == failAt || (state.plan.persistent && position > failAt))) ||
                       position == state.plan.alsoFailAt;
    state.outcome.failed += fails;
    return fails;
}

}  // namespace tarnwick::allocation_faults
