// Open files for the tests (test_support.h), on POSIX systems.
#include "test_support.h"

#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace pairfold::test {

NativeHandle open_for_reading(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + name);
    return fd;
}

// The caller owns the descriptor and ends it with close_handle, which lets the memory go too.
// Writing leaves the offset at the end, hence the seek back to 0 before a reader gets it.
NativeHandle handle_of_bytes(const std::string& bytes)
{
    const int fd = ::memfd_create("catalogue", MFD_CLOEXEC);
    // A short write counts as failure.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("no file in memory");
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

void close_handle(NativeHandle handle) { ::close(handle); }

}  // namespace pairfold::test
