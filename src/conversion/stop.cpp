#include "stop.h"

#include "failure.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace pairfold {

namespace {
std::atomic<bool> requested{false};
std::atomic<int> event{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");
}  // namespace

void enable_stop_requests()
{
    if (event.load() >= 0)
        return;
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        throw Failure::file(errno);
    event.store(fd);
}

void request_stop() noexcept
{
    requested.store(true);
    const int fd = event.load();
    if (fd >= 0) {
        const int saved = errno;  // a handler leaves errno as it found it
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &one, sizeof one);
        errno = saved;
    }
}

bool stop_requested() noexcept { return requested.load(std::memory_order_relaxed); }

int stop_event() noexcept { return event.load(); }

}  // namespace pairfold
