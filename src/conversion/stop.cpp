/*
 * Holds the process-wide stop flag and the descriptor to write to when it is set. The flag is
 * stored before the descriptor is written, so whoever that write wakes already finds the stop
 * requested.
 */
#include "stop.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <unistd.h>

namespace pairfold {

namespace {
std::atomic<bool> requested{false};
std::atomic<int> wake_on_stop{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");
}  // namespace

void wake_up(int wake) noexcept
{
    const int saved = errno;  // a signal handler leaves errno as it found it
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake, &one, sizeof one);
    errno = saved;
}

void request_stop() noexcept
{
    requested.store(true);
    const int wake = wake_on_stop.load();
    if (wake >= 0)
        wake_up(wake);
}

// Relaxed is enough: the flag announces no other data.
bool stop_requested() noexcept { return requested.load(std::memory_order_relaxed); }

// Guards may nest: each puts back the descriptor it replaced, so they must end in reverse order.
WakeOnStop::WakeOnStop(int wake) noexcept : before_(wake_on_stop.exchange(wake)) {}

WakeOnStop::~WakeOnStop() { wake_on_stop.store(before_); }

}  // namespace pairfold
