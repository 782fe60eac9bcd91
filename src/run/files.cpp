// The parts of the run's files (files.h) that are the same on every system: the output's buffer.
#include "files.h"

#include <cstring>
#include <utility>

namespace pairfold {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    reset(std::exchange(other.handle_, no_handle));
    return *this;
}

OutputFile::OutputFile(const char* name, const InputFile& catalogue, const std::function<void()>& opened)
    : buffer_(capacity), name_(name)
{
    open(catalogue, opened);
}

void OutputFile::write(const char* bytes, std::size_t n)
{
    if (capacity - used_ >= n) {
        std::memcpy(buffer_.get() + used_, bytes, n);
        used_ += n;
        return;
    }
    flush();
    write_out(bytes, n);
}

void OutputFile::flush()
{
    if (!broken_)
        write_out(buffer_.get(), std::exchange(used_, 0));
}

// After a failed write of which `reached` bytes reached the file: the file ends after the last whole
// line in it, and nothing more is written. A failed cut leaves the write's error the one reported.
void OutputFile::cut_back(const char* bytes, std::size_t reached) noexcept
{
    broken_ = true;
    used_ = 0;
    if (!regular_)
        return;
    std::size_t whole = reached;
    while (whole > 0 && bytes[whole - 1] != '\n')
        --whole;
    cut_to(written_ + static_cast<long long>(whole));
}

}  // namespace pairfold
