// What the conversion needs of the operating system beyond standard C++, in one small interface with
// an implementation for each system (system_posix.cpp, system_win32.cpp): the handle of an open file,
// reading an input that may have to be waited for, an event that wakes such a wait and the cores this
// process may run on.
#pragma once

#include "failure.h"
#include "line_reader.h"

#include <cstddef>
#include <string>
#include <string_view>

// The handle of an open file, the numbers of the file errors that the run makes itself, and what
// separates the folders of a path: each system's own (system_posix.h, system_win32.h), the one
// CMake names in PAIRFOLD_SYSTEM_HEADER.
#include PAIRFOLD_SYSTEM_HEADER

namespace pairfold {

// Whether `path` names a folder (`folder`) or something else; 0, or the system's error number when it
// names nothing that can be reached.
int what_path_names(const std::string& path, bool& folder);
// Makes the folder `path` the current one; 0, or the system's error number.
int enter_folder(const std::string& path);

// What kind of file error the system's error number (errno, or GetLastError) is (failure.h); the file
// error it is, and the failures and texts made from it: about no file, or about `file`.
FileErrorKind file_error_kind(int error);
FileError file_error(int error);
Failure file_failure(int error);
Failure file_failure(int error, std::string file);
std::string file_error_text(int error);
// Another run holds the file, or "dbl.sup" is the catalogue: the system's sharing violation.
Failure sharing_violation(std::string file);

// Where a reader gets its bytes: a handle that it does not own. An input that can block (a pipe, a
// terminal, a socket) is read only once the system says it has bytes or has ended, so that a reader
// waiting for it wakes when the run must stop: when `wake` is set (the pipeline's stop, or a stop
// request, stop.h) or a signal interrupts the wait on this thread after a stop request. A
// non-blocking one is waited for as well. `size` is a regular file's size at its open, or -1 where
// it is not known (a pipe, a device): a file of known size may be read in parts at once (read_at).
struct InputSource {
    InputSource(NativeHandle file, bool blocks = false, NativeHandle wake_on = no_handle)
        : handle(file), can_block(blocks), wake(wake_on)
    {
    }

    NativeHandle handle;
    bool can_block;
    NativeHandle wake;
    long long size = -1;
};

// Reads at most `n` bytes into `into`; returns how many, 0 at the input's end. Throws the file error
// of a failed read (a Failure without a file name), and Stopped at a stop request or at `wake`.
std::size_t read_some(const InputSource& input, char* into, std::size_t n);

// Reads at most `n` bytes from byte `offset` of a regular file into `into`, whatever its file
// position, so that several threads may read parts of it at once; returns how many, 0 at its end.
// Throws as read_some does, Stopped at a stop request.
std::size_t read_at(const InputSource& input, long long offset, char* into, std::size_t n);

// An input's bytes as a line reader takes them: read_some, its waits and its stops included.
class InputBytes final : public ByteSource {
public:
    explicit InputBytes(const InputSource& input) : input_(input) {}
    std::size_t read(char* into, std::size_t n) override { return read_some(input_, into, n); }

private:
    InputSource input_;
};

// Waits until an input that can block has bytes or has ended, as read_some does before it reads:
// throws Stopped at a stop request or at `wake`, and the file error (without a file name) of a
// failed wait.
void wait_for_input(const InputSource& input);

// An event that wakes a reader waiting for input, released at the end; `handle()` is no_handle when
// none was asked for or none could be made.
class WakeEvent {
public:
    explicit WakeEvent(bool needed);
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    ~WakeEvent();
    NativeHandle handle() const { return handle_; }

private:
    NativeHandle handle_;
};

// Sets the event `wake` for good. Safe in a signal handler.
void wake_up(NativeHandle wake) noexcept;

// Past a file-size limit a write then fails (EFBIG), reported as any failed write, rather than the
// system ending the program with half a line written. Nothing to do where no such signal exists.
void let_writes_fail_past_a_size_limit();

// The cores this process may run on (an affinity mask limits them), at least one.
int usable_cores();

}  // namespace pairfold
