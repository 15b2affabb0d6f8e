// Long passes (parsing, queries, writing, validating) ask now and then whether
// their caller wants them to stop, so that a program can interrupt them. The
// core knows nothing of who asks: a caller installs a check for its thread,
// and a pass that finds one calls it every so many units of work.
#pragma once

#include <cstdint>
#include <exception>

namespace tarnwick {

// Thrown out of a pass whose caller asked it to stop. Whatever the pass built
// is released on the way out, as on any other exception.
class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "interrupted"; }
};

// What a caller installs. check() returns to let the pass go on, or throws
// (Interrupted, or an exception of the caller's own) to stop it.
class InterruptCheck {
public:
    virtual void check() = 0;

protected:
    ~InterruptCheck() = default;
};

// The check installed for the calling thread, or null.
InterruptCheck* currentInterruptCheck() noexcept;

// Installs a check for the calling thread for the scope's lifetime.
class InterruptScope {
public:
    explicit InterruptScope(InterruptCheck* check) noexcept;
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
    ~InterruptScope();

private:
    InterruptCheck* previous_;
};

// Held by one pass for its whole run (a query shares one among all the paths
// it evaluates, however deeply they nest): it counts units of work and calls
// the installed check once every kUnitsPerCheck units, so that a hot loop pays
// a subtraction and a branch. A unit is a small step of the pass (a tag read,
// a candidate tested, an element written); the check itself decides by the
// clock whether asking its owner is due.
class InterruptPoller {
public:
    static constexpr std::uint32_t kUnitsPerCheck = std::uint32_t{1} << 14;

    InterruptPoller() noexcept : check_(currentInterruptCheck()) {}

    void tick(std::uint32_t units = 1) {
        if (__builtin_expect(units < countdown_, 1)) {
            countdown_ -= units;
            return;
        }
        countdown_ = kUnitsPerCheck;
        if (check_ != nullptr) check_->check();
    }

private:
    InterruptCheck* check_;
    std::uint32_t countdown_ = kUnitsPerCheck;
};

}  // namespace tarnwick
