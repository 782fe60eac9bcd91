// Stopping a run from outside it: a program's signal handler asks, and the run stops at its next
// buffer, read or written. A run asked to stop leaves with Stopped and writes nothing more:
// "dbl.sup" keeps the whole lines it holds, and nothing is renamed.
#pragma once

#include <exception>

namespace pairfold {

// What a stopped run leaves with. It is not a failure of the run: nothing is reported for it.
class Stopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped"; }
};

// Makes stop requests possible in this process, before any handler that calls request_stop() is
// installed: creates the descriptor that wakes a reader waiting for input. Throws Failure when it
// cannot be made. A program that never calls this never has a stop requested.
void enable_stop_requests();

// Asks every run in the process to stop. Safe in a signal handler; lasts for the process's life.
void request_stop() noexcept;

// Whether a stop has been requested.
bool stop_requested() noexcept;

// A descriptor that becomes readable once a stop has been requested, or -1 before
// enable_stop_requests().
int stop_event() noexcept;

// Throws Stopped when a stop has been requested.
inline void stop_if_requested()
{
    if (stop_requested())
        throw Stopped();
}

}  // namespace pairfold
