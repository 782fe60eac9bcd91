// The operating-system layer (system.h) on Linux and other POSIX systems. A wait for input is
// poll(2) on the input and on the wake event, an eventfd; the error numbers are errno's; SIGXFSZ is
// ignored so that a write past a size limit fails with EFBIG.
#include "system.h"

#include "failure.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairfold {

static_assert(access_denied_error == EACCES && sharing_violation_error == EWOULDBLOCK, "the numbers system.h gives");

void wait_for_input(const InputSource& input)
{
    for (;;) {
        stop_if_requested();
        pollfd waits[] = {{input.handle, POLLIN, 0}, {input.wake, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {  // a descriptor of -1 is left out
            if (errno == EINTR)
                continue;  // a signal: perhaps the stop
            throw file_failure(errno);
        }
        if (waits[1].revents != 0)
            throw Stopped();
        return;
    }
}

std::size_t read_some(const InputSource& input, char* into, std::size_t n)
{
    for (;;) {
        stop_if_requested();
        if (input.can_block)
            wait_for_input(input);
        const ssize_t got = ::read(input.handle, into, n);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EAGAIN && input.can_block)
            continue;  // a non-blocking input with nothing to read after all: wait again
        if (errno != EINTR)
            throw file_failure(errno);
    }
}

std::size_t read_at(const InputSource& input, long long offset, char* into, std::size_t n)
{
    for (;;) {
        stop_if_requested();
        const ssize_t got = ::pread(input.handle, into, n, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw file_failure(errno);
    }
}

WakeEvent::WakeEvent(bool needed) : handle_(needed ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : no_handle) {}

WakeEvent::~WakeEvent()
{
    if (handle_ >= 0)
        ::close(handle_);
}

void wake_up(NativeHandle wake) noexcept
{
    const int saved = errno;  // a signal handler leaves errno as it found it
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake, &one, sizeof one);
    errno = saved;
}

FileErrorKind file_error_kind(int error)
{
    switch (error) {
    case ENOENT:
        return FileErrorKind::NotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return FileErrorKind::InvalidName;
    case EMFILE:
    case ENFILE:
        return FileErrorKind::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return FileErrorKind::AccessDenied;
    default:
        return FileErrorKind::Other;
    }
}

void let_writes_fail_past_a_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

int what_path_names(const std::string& path, bool& folder)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    folder = S_ISDIR(st.st_mode);
    return 0;
}

int enter_folder(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

int usable_cores()
{
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&cores));
}

}  // namespace pairfold
