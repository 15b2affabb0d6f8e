// Running the core without the interpreter lock. Documents are immutable once
// built and the core touches no Python object, so other Python threads may
// run meanwhile; what a call needs from Python is converted before and its
// result made into Python objects after.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <utility>

#include "runtime/interruption.hpp"

namespace tarnwick {

// Gives the lock up for its lifetime and takes it back at the end, also when
// an exception leaves the scope.
class LockRelease {
public:
    LockRelease() : state_(PyEval_SaveThread()) {}
    LockRelease(const LockRelease&) = delete;
    LockRelease& operator=(const LockRelease&) = delete;
    ~LockRelease() { PyEval_RestoreThread(state_); }

    void reacquire() { PyEval_RestoreThread(state_); }
    void release() { state_ = PyEval_SaveThread(); }

private:
    PyThreadState* state_;
};

// Only the main thread receives KeyboardInterrupt, and Python runs signal
// handlers only there; set when the module is loaded.
void rememberMainThread();
bool onMainThread();

// Installed while the main thread runs the core: the core calls it every so
// many units of work, and every kInterval it takes the lock back for a
// moment to run the pending signal handlers. A handler that raises (the
// default one for SIGINT raises KeyboardInterrupt) ends the pass with that
// very exception.
class SignalCheck final : public InterruptCheck {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kInterval = std::chrono::milliseconds(10);

    explicit SignalCheck(LockRelease& lock) : lock_(lock), due_(Clock::now() + kInterval) {}

    void check() override {
        const Clock::time_point now = Clock::now();
        if (now < due_) return;
        due_ = now + kInterval;
        lock_.reacquire();
        const GiveBack giveBack{lock_};
        if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
    }

private:
    // Gives the lock up again however check() ends; the pending exception is
    // taken while it is held.
    struct GiveBack {
        LockRelease& lock;
        ~GiveBack() { lock.release(); }
    };

    LockRelease& lock_;
    Clock::time_point due_;
};

// Runs work with the lock released and returns its result. The pass can be
// interrupted from the keyboard when it runs on the main thread.
template <class Work>
auto withoutLock(Work&& work) -> decltype(work()) {
    LockRelease lock;
    if (!onMainThread()) return work();
    SignalCheck signals(lock);
    InterruptScope scope(&signals);
    return work();
}

// Below this many bytes (or records) giving up the lock and taking it back
// costs more than the other threads could gain meanwhile.
constexpr std::size_t kUnlockedFrom = 64 * 1024;

template <class Work>
auto unlockedWhen(bool large, Work&& work) -> decltype(work()) {
    if (large) return withoutLock(std::forward<Work>(work));
    return work();
}

}  // namespace tarnwick
