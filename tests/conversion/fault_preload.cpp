// Faults that last, for the command-line tests: preloaded into pairfold-convert, this library makes
// the C library's read and close fail with EIO on one file, chosen through the environment.
//   PAIRFOLD_FAULT_READ=NAME:N   reads of the file whose name is NAME give its first N bytes, then
//                                fail with EIO every time
//   PAIRFOLD_FAULT_CLOSE=NAME    closing the file whose name is NAME really closes it (as Linux does
//                                when close reports an error) and then reports EIO
// NAME is the file's last path component.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Whether descriptor `fd` is the file named `wanted` (its last path component).
bool is_named(int fd, const std::string& wanted)
{
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    const std::string path(target, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1) == wanted;
}

std::atomic<long long> bytes_read{0};

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    static const auto real_read = next<ssize_t (*)(int, void*, size_t)>("read");
    const char* setting = std::getenv("PAIRFOLD_FAULT_READ");
    const char* colon = setting != nullptr ? std::strrchr(setting, ':') : nullptr;
    if (colon == nullptr || !is_named(fd, std::string(setting, colon)))
        return real_read(fd, buffer, count);
    const long long limit = std::atoll(colon + 1);
    const long long left = limit - bytes_read.load();
    if (left <= 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t got = real_read(fd, buffer, count < static_cast<size_t>(left) ? count : static_cast<size_t>(left));
    if (got > 0)
        bytes_read += got;
    return got;
}

extern "C" int close(int fd)
{
    static const auto real_close = next<int (*)(int)>("close");
    const char* setting = std::getenv("PAIRFOLD_FAULT_CLOSE");
    const bool fails = setting != nullptr && is_named(fd, setting);
    const int result = real_close(fd);
    if (fails && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
