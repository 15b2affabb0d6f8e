#include "runtime/shared_work.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace tarnwick {
namespace {

// What TARNWICK_THREADS allows: a count of 1 or more, or no limit for an
// empty, unknown or zero value.
unsigned allowedByEnvironment() noexcept {
    const char* given = std::getenv("TARNWICK_THREADS");
    if (given == nullptr) return ~0u;
    const std::string_view text(given);
    unsigned count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count == 0) return ~0u;
    return count;
}

unsigned allowedThreads() noexcept {
    // glibc reads the processor count from a system file on every call (three system calls).
    const unsigned half = std::max(1u, std::thread::hardware_concurrency() / 2);
    return std::min(half, allowedByEnvironment());
}

}  // namespace

unsigned threadsForSharedWork(unsigned most) noexcept {
    static const unsigned allowed = allowedThreads();
    return std::clamp(allowed, 1u, std::max(1u, most));
}

}  // namespace tarnwick
