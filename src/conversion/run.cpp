#include "run.h"

#include "failure.h"
#include "line_reader.h"
#include "output_line.h"
#include "record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairfold {

namespace {

// The catalogue, open for reading only. A folder of that name is refused as access denied.
class InputFile {
public:
    explicit InputFile(const char* name) : fd_(::open(name, O_RDONLY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw Failure::file(errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
            const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd_);
            throw Failure::file(error);
        }
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int fd() const { return fd_; }
    void close()
    {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            throw Failure::file(errno);
    }

private:
    int fd_;
};

// The intermediate file, created or emptied, written through a buffer that goes to the file when it
// is full and at the close. Left open by a failure, it still writes out what it holds.
class OutputFile {
public:
    explicit OutputFile(const char* name)
        : fd_(::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), buffer_(new char[capacity])
    {
        if (fd_ < 0)
            throw Failure::file(errno);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile()
    {
        if (fd_ < 0)
            return;
        try {
            flush();
        } catch (const Failure&) {
            // The failure that stopped the run is the one reported.
        }
        ::close(fd_);
    }

    // Room for `n` more bytes at the returned place; commit() then says how many were written there.
    char* reserve(std::size_t n)
    {
        if (capacity - used_ < n)
            flush();
        return buffer_.get() + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    void close()
    {
        flush();
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            throw Failure::file(errno);
    }

private:
    void flush()
    {
        std::size_t done = 0;
        while (done < used_) {
            const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
            if (n >= 0) {
                done += static_cast<std::size_t>(n);
            } else if (errno != EINTR) {
                const int error = errno;
                std::memmove(buffer_.get(), buffer_.get() + done, used_ - done);  // keep only what is unwritten
                used_ -= done;
                throw Failure::file(error);
            }
        }
        used_ = 0;
    }

    static constexpr std::size_t capacity = std::size_t{64} * 1024;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// A limit text goes into the name up to its first byte 0, so the name never holds one.
std::string_view up_to_nul(const std::string& text)
{
    return std::string_view(text).substr(0, text.find('\0'));
}

}  // namespace

std::string final_name(const RunInputs& in)
{
    if (!in.sort)
        return "Pairfold.sup";
    std::string name = "Pairfold_";
    name.append(up_to_nul(in.separation_limit)).append("s_");
    name.append(up_to_nul(in.primary_limit)).append("x");
    name.append(up_to_nul(in.secondary_limit)).append(".sup");
    return name;
}

std::string run_conversion(const RunInputs& in)
{
    const double separation_limit = read_number(in.separation_limit, TextOrigin::Limit);
    const double primary_limit = read_number(in.primary_limit, TextOrigin::Limit);
    const double secondary_limit = read_number(in.secondary_limit, TextOrigin::Limit);

    InputFile input(catalogue_name);
    OutputFile output(intermediate_name);
    LineReader reader(input.fd());
    Line line;
    reader.read_line(line);  // the header
    long line_number = 1;

    RecordReader records;
    do {
        reader.read_line(line);
        ++line_number;
        if (line.blank)
            continue;  // an empty or all-blank line is not a record
        try {
            const Record& r = records.take_apart(line);
            const bool keep = !in.sort || !(separation_limit > r.separation_value ||
                                            r.primary_value > primary_limit ||
                                            r.secondary_value > secondary_limit);
            if (keep) {
                char* const place = output.reserve(max_output_line + 2);
                const std::size_t n = build_output_line(r, place);
                place[n] = '\r';
                place[n + 1] = '\n';
                output.commit(n + 2);
            }
        } catch (Failure& failure) {
            if (failure.kind() != FailureKind::File)
                failure.set_line(line_number);
            throw;
        }
    } while (!reader.at_end());

    input.close();
    output.close();

    std::string name = final_name(in);
    if (std::rename(intermediate_name, name.c_str()) != 0)
        throw Failure::file(errno);
    return name;
}

}  // namespace pairfold
