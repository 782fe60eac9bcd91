/*
 * Holds a stop request as a lock-free flag that runs poll, plus the handle of one event to set for
 * a blocked reader.
 */
#include "stop.h"

#include <atomic>

namespace pairfold {

namespace {
std::atomic<bool> requested{false};
std::atomic<NativeHandle> wake_on_stop{no_handle};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<NativeHandle>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");
}  // namespace

void request_stop() noexcept
{
    requested.store(true);
    const NativeHandle wake = wake_on_stop.load();
    if (wake != no_handle)
        wake_up(wake);
}

bool stop_requested() noexcept { return requested.load(std::memory_order_relaxed); }

WakeOnStop::WakeOnStop(NativeHandle wake) noexcept : before_(wake_on_stop.exchange(wake)) {}

// Restores the handle found at construction, so nested objects must end in reverse order, each
// before its event is closed.
WakeOnStop::~WakeOnStop() { wake_on_stop.store(before_); }

}  // namespace pairfold
