/*
 * Keeps one installed check per thread; each scope restores the one it replaced, so nested scopes
 * must end in reverse order.
 */
#include "runtime/interruption.hpp"

namespace tarnwick {
namespace {

thread_local InterruptCheck* installedCheck = nullptr;

}  // namespace

InterruptCheck* currentInterruptCheck() noexcept { return installedCheck; }

InterruptScope::InterruptScope(InterruptCheck* check) noexcept : previous_(installedCheck) { installedCheck = check; }

InterruptScope::~InterruptScope() { installedCheck = previous_; }

}  // namespace tarnwick
