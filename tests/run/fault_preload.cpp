// Faults that last, for the command-line tests: preloaded into pairfold-convert, this library makes
// the C library's read and close fail with EIO on one file, or plays another program that changes
// the file being read, chosen through the environment.
//   PAIRFOLD_FAULT_READ=NAME:N   reads of the file whose name is NAME give its first N bytes, then
//                                fail with EIO every time (a read at an offset, from the N-th byte on)
//   PAIRFOLD_FAULT_READ=NAME:N:nomemory   the same, but the read after the N bytes runs out of
//                                memory instead: it throws std::bad_alloc into the program
//   PAIRFOLD_FAULT_CLOSE=NAME    closing the file whose name is NAME really closes it (as Linux does
//                                when close reports an error) and then reports EIO
//   PAIRFOLD_FAULT_CHANGE=NAME:N:HOW   once N bytes of the file named NAME have been read, it is
//                                changed through its name, once: HOW is "truncate" (cut to N
//                                bytes), "grow" (a line appended), "grow-same-time" (a line
//                                appended, the modification time then put back) or "touch" (the
//                                same bytes, a new modification time); N = 0 changes an empty
//                                file at its first read, which finds its end
//   PAIRFOLD_FAULT_NOLOCKS=ENOLCK (or EOPNOTSUPP)   every flock fails so, as on a file system
//                                without locks (NFS without its lock daemon)
//   PAIRFOLD_FAULT_RENAME_LOST=1 another program removes the file being renamed just before the
//                                rename: it fails with ENOENT
//   PAIRFOLD_FAULT_STOP_AT_CLOSE=NAME   a SIGTERM comes just as the file named NAME is closed
//   PAIRFOLD_FAULT_TRUNCATE=1    every cut-back (an ftruncate to a length above 0) is interrupted by
//                                a signal on its first try: the first, third, fifth... such call
//                                fails with EINTR and does nothing
//   PAIRFOLD_FAULT_SYNCS=FILE    each fdatasync, fsync and rename is added to FILE, a line each:
//                                "fdatasync NAME", "fsync NAME" ("fsync folder" for a folder),
//                                "rename FROM TO"
//   PAIRFOLD_FAULT_SYNC=NAME     fdatasync and fsync of the file named NAME fail with EIO, doing
//                                nothing ("folder": of a folder)
//   PAIRFOLD_FAULT_EVENTFD=1     eventfd fails with EMFILE: no wake event can be made
//   PAIRFOLD_FAULT_ADDRESSES=FILE   each read and write of a regular file is added to FILE, a
//                                line each: "read NAME K COUNT" or "write NAME K COUNT", where the
//                                call's memory starts K bytes past a 64-byte boundary; and each read
//                                of a pipe that gets bytes, as "read pipe K COUNT" (the last one
//                                may end anywhere, so its end, a read of none, is left out)
//   PAIRFOLD_FAULT_SLOW_NUMBER=TEXT   reading a number whose text begins with TEXT (strtold_l)
//                                waits, up to 3 s, until another thread of the process waits in
//                                poll, as a pipeline's reader waits for its pipe (at once in a
//                                process of one thread)
// NAME is the file's last path component.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <new>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <locale.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Whether descriptor `fd` is the file named `wanted` (its last path component).
// The path that descriptor `fd` was opened by, or "".
std::string path_of(int fd)
{
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool is_named(int fd, const std::string& wanted)
{
    const std::string path = path_of(fd);
    const std::size_t slash = path.rfind('/');
    return !path.empty() && path.substr(slash == std::string::npos ? 0 : slash + 1) == wanted;
}

std::atomic<long long> bytes_read{0};
std::atomic<long long> bytes_before_change{0};
std::atomic<bool> changed{false};

// The other program's change, made once the reads of `fd` have reached the setting's N bytes.
void change_when_due(int fd, ssize_t got)
{
    const char* setting = std::getenv("PAIRFOLD_FAULT_CHANGE");
    if (setting == nullptr || got < 0 || changed.load())
        return;
    const std::string s = setting;
    const std::size_t first = s.find(':');
    const std::size_t second = s.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos || !is_named(fd, s.substr(0, first)))
        return;
    const long long due = std::atoll(s.c_str() + first + 1);
    if ((got == 0 && due > 0) || (bytes_before_change += got) < due || changed.exchange(true))
        return;  // an end read is a moment to change the file only for N = 0, an empty file's
    const std::string how = s.substr(second + 1);
    const std::string path = path_of(fd);
    if (how == "truncate") {
        [[maybe_unused]] const int ignored = ::truncate(path.c_str(), due);
    } else if (how == "grow" || how == "grow-same-time") {
        struct stat before {};
        ::stat(path.c_str(), &before);
        const int out = ::open(path.c_str(), O_WRONLY | O_APPEND);
        const char more[] = "a line that came later\n";
        [[maybe_unused]] const ssize_t ignored = ::write(out, more, sizeof more - 1);
        ::close(out);
        if (how == "grow-same-time") {
            const timespec same[2] = {{0, UTIME_OMIT}, before.st_mtim};
            ::utimensat(AT_FDCWD, path.c_str(), same, 0);
        }
    } else if (how == "touch") {
        const timespec later[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::utimensat(AT_FDCWD, path.c_str(), later, 0);
    }
}

const auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");

// Where the memory of a read or write starts, for PAIRFOLD_FAULT_ADDRESSES: of a regular file, or
// (`pipe`) of a pipe.
void log_address(const char* call, int fd, const void* memory, size_t count, bool pipe = false)
{
    const char* log = std::getenv("PAIRFOLD_FAULT_ADDRESSES");
    struct stat file {};
    if (log == nullptr || ::fstat(fd, &file) != 0 || !(pipe ? S_ISFIFO(file.st_mode) : S_ISREG(file.st_mode)))
        return;
    const std::string path = S_ISFIFO(file.st_mode) ? std::string("pipe") : path_of(fd);
    const std::string line = std::string(call) + " " + path.substr(path.rfind('/') + 1) + " " +
                             std::to_string(reinterpret_cast<std::uintptr_t>(memory) % 64) + " " +
                             std::to_string(count) + "\n";
    const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out >= 0) {
        [[maybe_unused]] const ssize_t wrote = real_write(out, line.data(), line.size());
        ::close(out);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    log_address("write", fd, buffer, count);
    return real_write(fd, buffer, count);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    static const auto real_read = next<ssize_t (*)(int, void*, size_t)>("read");
    log_address("read", fd, buffer, count);
    const char* setting = std::getenv("PAIRFOLD_FAULT_READ");
    const char* colon = setting != nullptr ? std::strchr(setting, ':') : nullptr;
    if (colon == nullptr || !is_named(fd, std::string(setting, colon))) {
        const ssize_t got = real_read(fd, buffer, count);
        if (got > 0)
            log_address("read", fd, buffer, count, true);
        change_when_due(fd, got);
        return got;
    }
    const long long limit = std::atoll(colon + 1);
    const long long left = limit - bytes_read.load();
    if (left <= 0) {
        if (std::strstr(colon, ":nomemory") != nullptr)
            throw std::bad_alloc();
        errno = EIO;
        return -1;
    }
    const ssize_t got = real_read(fd, buffer, count < static_cast<size_t>(left) ? count : static_cast<size_t>(left));
    if (got > 0)
        bytes_read += got;
    return got;
}

// A read at an offset (a pipeline's worker reading its range): the file's first N bytes can be read
// as by read, and a read from the N-th byte on fails, so that a catalogue read in ranges fails where
// the same catalogue read in turn does.
namespace {

ssize_t read_at(int fd, void* buffer, size_t count, long long offset, ssize_t (*real)(int, void*, size_t, off_t))
{
    log_address("read", fd, buffer, count);
    const char* setting = std::getenv("PAIRFOLD_FAULT_READ");
    const char* colon = setting != nullptr ? std::strchr(setting, ':') : nullptr;
    if (colon == nullptr || !is_named(fd, std::string(setting, colon))) {
        const ssize_t got = real(fd, buffer, count, static_cast<off_t>(offset));
        change_when_due(fd, got);
        return got;
    }
    const long long left = std::atoll(colon + 1) - offset;
    if (left <= 0) {
        if (std::strstr(colon, ":nomemory") != nullptr)
            throw std::bad_alloc();
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count < static_cast<size_t>(left) ? count : static_cast<size_t>(left), static_cast<off_t>(offset));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return read_at(fd, buffer, count, offset, real);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    return read_at(fd, buffer, count, offset, real);
}

extern "C" int ftruncate(int fd, off_t length)
{
    static const auto real_ftruncate = next<int (*)(int, off_t)>("ftruncate");
    static std::atomic<long> calls{0};
    if (length > 0 && std::getenv("PAIRFOLD_FAULT_TRUNCATE") != nullptr && calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    return real_ftruncate(fd, length);
}

extern "C" int flock(int fd, int operation)
{
    static const auto real_flock = next<int (*)(int, int)>("flock");
    if (const char* setting = std::getenv("PAIRFOLD_FAULT_NOLOCKS")) {
        errno = std::strcmp(setting, "EOPNOTSUPP") == 0 ? EOPNOTSUPP : ENOLCK;
        return -1;
    }
    return real_flock(fd, operation);
}

// The name a sync of `fd` is logged and chosen by: "folder" for a folder, else its last component.
std::string sync_name(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return "folder";
    const std::string path = path_of(fd);
    return path.substr(path.rfind('/') + 1);
}

void log_sync(const std::string& line)
{
    if (const char* log = std::getenv("PAIRFOLD_FAULT_SYNCS")) {
        const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string text = line + "\n";
            [[maybe_unused]] const ssize_t wrote = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
    }
}

int sync_or_fail(int fd, const char* call, int (*real)(int))
{
    const std::string name = sync_name(fd);
    log_sync(std::string(call) + " " + name);
    if (const char* failing = std::getenv("PAIRFOLD_FAULT_SYNC"); failing != nullptr && name == failing) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real_fdatasync = next<int (*)(int)>("fdatasync");
    return sync_or_fail(fd, "fdatasync", real_fdatasync);
}

extern "C" int fsync(int fd)
{
    static const auto real_fsync = next<int (*)(int)>("fsync");
    return sync_or_fail(fd, "fsync", real_fsync);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto real_rename = next<int (*)(const char*, const char*)>("rename");
    log_sync(std::string("rename ") + from + " " + to);
    if (std::getenv("PAIRFOLD_FAULT_RENAME_LOST") != nullptr)
        ::unlink(from);
    return real_rename(from, to);
}

extern "C" int close(int fd)
{
    static const auto real_close = next<int (*)(int)>("close");
    if (const char* stop = std::getenv("PAIRFOLD_FAULT_STOP_AT_CLOSE"); stop != nullptr && is_named(fd, stop))
        ::kill(::getpid(), SIGTERM);
    const char* setting = std::getenv("PAIRFOLD_FAULT_CLOSE");
    const bool fails = setting != nullptr && is_named(fd, setting);
    const int result = real_close(fd);
    if (fails && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int eventfd(unsigned int count, int flags)
{
    static const auto real_eventfd = next<int (*)(unsigned int, int)>("eventfd");
    if (std::getenv("PAIRFOLD_FAULT_EVENTFD") != nullptr) {
        errno = EMFILE;
        return -1;
    }
    return real_eventfd(count, flags);
}

namespace {

// Whether a thread of this process other than the calling one is in poll or ppoll, or there is no
// other thread.
bool another_thread_polls()
{
    const long self = ::syscall(SYS_gettid);
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    bool found = false;
    bool others = false;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.' || std::atol(task->d_name) == self)
            continue;
        others = true;
        const std::string file = std::string("/proc/self/task/") + task->d_name + "/syscall";
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[32] = {};
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        const long number = n > 0 ? std::atol(text) : -1;
        found = found || number == SYS_poll || number == SYS_ppoll;
    }
    ::closedir(tasks);
    return found || !others;
}

}  // namespace

extern "C" long double strtold_l(const char* text, char** end, locale_t locale)
{
    static const auto real_strtold_l = next<long double (*)(const char*, char**, locale_t)>("strtold_l");
    if (const char* slow = std::getenv("PAIRFOLD_FAULT_SLOW_NUMBER");
        slow != nullptr && std::strncmp(text, slow, std::strlen(slow)) == 0) {
        for (int waited = 0; waited < 3000 && !another_thread_polls(); waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return real_strtold_l(text, end, locale);
}
