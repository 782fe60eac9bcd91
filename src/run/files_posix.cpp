// The run's two files (files.h) on Linux and other POSIX systems. The locks are flock's advisory
// locks, shared for the catalogue and exclusive for "dbl.sup"; a refused one is EWOULDBLOCK, shown as
// "I/O error 11". Names are opened with O_NOFOLLOW where a link must not be followed, and a failed
// write is cut back with ftruncate.
#include "files.h"

#include "failure.h"
#include "stop.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairfold {

namespace {

FileIdentity identity_of(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

long long nanoseconds_of(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// The status of the open file `name`, or its file error.
struct stat status_of(int fd, const char* name)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw file_failure(errno, name);
    return st;
}

// Takes a lock on the file `name` without waiting. Returns false where the file system has no locks,
// and throws the sharing violation when another holder refuses it.
bool try_lock(int fd, int operation, const char* name)
{
    if (::flock(fd, operation | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        throw sharing_violation(name);
    if (errno == ENOLCK || errno == EOPNOTSUPP)
        return false;
    throw file_failure(errno, name);
}

// Whether the entry `name` itself, a link not followed, is the file `identity`; false when there is
// no such name.
bool names(const char* name, const FileIdentity& identity)
{
    struct stat st {};
    return ::lstat(name, &st) == 0 && identity_of(st) == identity;
}


// Makes the open file `fd` block again: it was opened without waiting, so that opening a FIFO never
// waits where no stop signal can end the wait (an open that a signal interrupts is restarted).
void make_blocking(int fd, const char* name)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw file_failure(errno, name);
}

// Waits until a catalogue FIFO opened without waiting has had a writer (its bytes, or its end), as
// a plain open would have waited, but so that a stop request ends the wait: Stopped.
void wait_for_a_writer(int fd, const char* name)
{
    const WakeEvent wake(true);
    const WakeOnStop wake_on_stop(wake.handle());
    try {
        wait_for_input(InputSource(fd, true, wake.handle()));
    } catch (Failure& failure) {
        failure.set_file_name(name);
        throw;
    }
}

// ftruncate, tried again when a signal interrupts it (a handler without SA_RESTART, a file system
// that lets a signal break in).
int truncate_to(int fd, long long end)
{
    int cut = 0;
    do
        cut = ::ftruncate(fd, static_cast<off_t>(end));
    while (cut != 0 && errno == EINTR);
    return cut;
}

// Another run may rename "dbl.sup" away between this run's open and its lock; each time that
// happens the name is opened afresh.
constexpr int open_attempts = 5;

}  // namespace

void FileHandle::reset(NativeHandle handle) noexcept
{
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = handle;
}

void FileHandle::close(const char* name)
{
    const int fd = std::exchange(handle_, no_handle);
    if (fd >= 0 && ::close(fd) != 0)
        throw file_failure(errno, name);
}

InputFile::InputFile(std::string name)
    : name_(std::move(name)), file_(::open(name_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{
    if (!file_)
        throw file_failure(errno, name_);
    if (S_ISFIFO(status_of(file_.get(), name_.c_str()).st_mode))
        wait_for_a_writer(file_.get(), name_.c_str());
    make_blocking(file_.get(), name_.c_str());
    take_status();
}

// A copy of the descriptor: standard input's own flags, shared with whoever gave it, stay as they are.
InputFile::InputFile(StandardInput) : name_(standard_input_name), file_(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0))
{
    by_name_ = false;
    if (!file_)
        throw file_failure(errno, name_);
    take_status();
}

void InputFile::take_status()
{
    const struct stat st = status_of(file_.get(), name_.c_str());
    if (S_ISDIR(st.st_mode))
        throw file_failure(EISDIR, name_);
    identity_ = identity_of(st);
    can_block_ = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
    if (S_ISREG(st.st_mode)) {
        size_ = st.st_size;
        modified_ = nanoseconds_of(st.st_mtim);
        try_lock(file_.get(), LOCK_SH, name_.c_str());
    }
}

bool InputFile::is_named(const char* name) const { return names(name, identity_); }

bool standard_output_is(const char* name)
{
    struct stat out {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && names(name, identity_of(out));
}

void InputFile::check_unchanged() const
{
    if (size_ < 0)
        return;
    const struct stat st = status_of(file_.get(), name_.c_str());
    if (st.st_size != size_ || nanoseconds_of(st.st_mtim) != modified_)
        throw Failure::changed(name_);
}

void OutputFile::open(const InputFile& catalogue, const std::function<void()>& opened)
{
    const char* const name = name_;
    // Whatever the permissions: a read-only catalogue would otherwise give "File access denied".
    if (names(name, catalogue.identity()))
        throw sharing_violation(name);
    // The lock's descriptor is taken first, so that a run short of descriptors creates nothing.
    lock_.reset(::fcntl(catalogue.source().handle, F_DUPFD_CLOEXEC, 0));
    if (!lock_)
        throw file_failure(errno, name);

    for (int attempt = 0; attempt < open_attempts; ++attempt) {
        // Without waiting: a FIFO's open would wait for a reader. ENXIO is a FIFO without one, or a socket.
        file_.reset(::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
        if (!file_)
            throw file_failure(errno == ELOOP || errno == ENXIO ? EACCES : errno, name);  // ELOOP: a symbolic link
        if (opened)
            opened();
        const struct stat st = status_of(file_.get(), name);
        if (identity_of(st) == catalogue.identity())
            throw sharing_violation(name);  // a link made since the check above
        if (!S_ISREG(st.st_mode))
            throw file_failure(EACCES, name);  // a FIFO, a device: the lines would go to whoever reads it
        if (st.st_nlink > 1)
            throw sharing_violation(name);  // emptying it, or renaming it, would spoil its other name
        make_blocking(file_.get(), name);
        if (try_lock(file_.get(), LOCK_EX, name) && !names(name, identity_of(st)))
            continue;  // locked a file that another run has renamed away meanwhile
        // The spare descriptor becomes a second one of this file, so the lock outlives close().
        if (::dup3(file_.get(), lock_.get(), O_CLOEXEC) < 0)
            throw file_failure(errno, name);
        if (truncate_to(file_.get(), 0) != 0)
            throw file_failure(errno, name);
        regular_ = true;
        return;
    }
    throw sharing_violation(name);
}

// Writes all `n` bytes (whole lines), or cuts the file back and throws the file error.
void OutputFile::write_out(const char* bytes, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t wrote = ::write(file_.get(), bytes + done, n - done);
        if (wrote >= 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (errno != EINTR) {
            const int error = errno;
            cut_back(bytes, done);
            throw file_failure(error, name_);
        }
    }
    written_ += static_cast<long long>(n);
}

// Ends the file at `end`, the offset with it; a failed cut is left unreported.
void OutputFile::cut_to(long long end) noexcept
{
    if (truncate_to(file_.get(), end) == 0)
        ::lseek(file_.get(), end, SEEK_SET);
}

// The lines reach the disk before the file takes the result's name: after a power cut the result
// is the whole new one or the earlier one, on any file system (not only where the rename itself
// waits for the data, as ext4's does by default).
void OutputFile::close()
{
    flush();
    if (regular_ && ::fdatasync(file_.get()) != 0)
        throw file_failure(errno, name_);
    file_.close(name_);
}

namespace {

// Whether a rename of `from` refused with `error` was refused because of `from`: it is not there,
// or the folder has the sticky bit, where only the owner of a file (or of the folder) may rename it,
// and `from` is another user's.
bool refused_for_the_source(int error, const char* from)
{
    if (error == ENOENT)
        return true;
    if (error != EACCES && error != EPERM)
        return false;
    struct stat folder {};
    struct stat st {};
    const uid_t self = ::geteuid();
    return ::stat(".", &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != self &&
           ::lstat(from, &st) == 0 && st.st_uid != self;
}

}  // namespace

// The lock, held by the second descriptor, lasts through the rename. Another program may have
// renamed a file of its own onto "dbl.sup" since this run opened it: that file is not this run's
// result, so nothing is renamed and it stays where it is.
void OutputFile::publish(const std::string& name)
{
    struct stat there {};
    if (::lstat(name_, &there) == 0 && !(identity_of(there) == identity_of(status_of(lock_.get(), name_))))
        throw sharing_violation(name_);
    if (std::rename(name_, name.c_str()) != 0) {
        const int error = errno;
        throw file_failure(error, refused_for_the_source(error, name_) ? name_ : name);
    }
    // The new name on the disk too. The result is in place whatever this says: a folder that cannot
    // be synced (some file systems refuse it) fails nothing.
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace pairfold
