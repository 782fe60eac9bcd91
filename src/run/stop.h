// Stopping a run from outside it: a program's signal handler asks, and the run stops at its next
// buffer, read or written. A run asked to stop leaves with Stopped and writes nothing more:
// "dbl.sup" keeps the whole lines it holds, and nothing is renamed.
#pragma once

#include "system.h"

#include <exception>

namespace pairfold {

// What a stopped run leaves with. It is not a failure of the run: nothing is reported for it.
class Stopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped"; }
};

// Asks every run in the process to stop. Safe in a signal handler; lasts for the process's life.
void request_stop() noexcept;

// Whether a stop has been requested.
bool stop_requested() noexcept;

// Throws Stopped when a stop has been requested.
inline void stop_if_requested()
{
    if (stop_requested())
        throw Stopped();
}

// While it lives, a stop request also sets the wake event `wake` (system.h), so that a reader
// waiting for an input that can block wakes up (the one made last counts).
class WakeOnStop {
public:
    explicit WakeOnStop(NativeHandle wake) noexcept;
    ~WakeOnStop();
    WakeOnStop(const WakeOnStop&) = delete;
    WakeOnStop& operator=(const WakeOnStop&) = delete;

private:
    NativeHandle before_;
};

}  // namespace pairfold
