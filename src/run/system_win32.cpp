// The operating-system layer (system.h) on Windows.
#include "system.h"

#include "failure.h"
#include "stop.h"
#include "utf16.h"

#include <bitset>
#include <cerrno>
#include <cstdlib>

#include <windows.h>

namespace pairfold {

namespace {
// How long a wait for a pipe looks again for a stop, in milliseconds.
constexpr DWORD pipe_wait = 10;
}  // namespace

// A pipe is read once it holds bytes or has ended, so that a wait can see a stop.
void wait_for_input(const InputSource& input)
{
    for (;;) {
        stop_if_requested();
        DWORD waiting = 0;
        if (!::PeekNamedPipe(input.handle, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0)
            return;  // bytes, or an end (or a failure) that the read then meets
        if (input.wake != no_handle && ::WaitForSingleObject(input.wake, pipe_wait) == WAIT_OBJECT_0)
            throw Stopped();
        if (input.wake == no_handle)
            ::Sleep(pipe_wait);
    }
}

std::size_t read_some(const InputSource& input, char* into, std::size_t n)
{
    const DWORD asked = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    for (;;) {
        stop_if_requested();
        if (input.can_block)
            wait_for_input(input);
        DWORD got = 0;
        if (::ReadFile(input.handle, into, asked, &got, nullptr))
            return got;
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return 0;  // the writing end is closed: the input's end
        throw file_failure(static_cast<int>(error));
    }
}

std::size_t read_at(const InputSource& input, long long offset, char* into, std::size_t n)
{
    const DWORD asked = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    stop_if_requested();
    OVERLAPPED at{};  // on a handle opened for synchronous reads: a read that waits, from this offset
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xffffffffULL);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    if (::ReadFile(input.handle, into, asked, &got, &at))
        return got;
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF)
        return 0;  // at or past the file's end
    throw file_failure(static_cast<int>(error));
}

WakeEvent::WakeEvent(bool needed) : handle_(no_handle)
{
    if (needed) {
        HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (event != nullptr)
            handle_ = event;
    }
}

WakeEvent::~WakeEvent()
{
    if (handle_ != no_handle)
        ::CloseHandle(handle_);
}

void wake_up(NativeHandle wake) noexcept { ::SetEvent(wake); }

FileErrorKind file_error_kind(int error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return FileErrorKind::NotFound;
    case ERROR_PATH_NOT_FOUND:
        return FileErrorKind::InvalidName;
    case ERROR_TOO_MANY_OPEN_FILES:
        return FileErrorKind::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
        return FileErrorKind::AccessDenied;
    default:
        return FileErrorKind::Other;
    }
}

void let_writes_fail_past_a_size_limit() {}

int what_path_names(const std::string& path, bool& folder)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return static_cast<int>(::GetLastError());
    folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return 0;
}

int enter_folder(const std::string& path)
{
    return ::SetCurrentDirectoryW(wide(path).c_str()) ? 0 : static_cast<int>(::GetLastError());
}

int usable_cores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
        return 1;
    const auto count = static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    return count > 0 ? count : 1;
}

}  // namespace pairfold
