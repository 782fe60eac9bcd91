// The run's two files, and the rules that keep runs from spoiling each other's files. One interface,
// with an implementation for each system: files_posix.cpp (these rules) and files_win32.cpp (the same
// promises through Windows' share modes, as it says).
//
// Every file error names the file it concerns. Each file is read or written by one run at a time.
// Runs in one folder honour this with locks that end with the process that holds them (each system's
// file says how it locks):
// - the catalogue, when it is a regular file, is locked shared while it is read;
// - "dbl.sup", when it is a regular file, is locked exclusively before it is emptied, and the lock is
//   held until the result has been renamed to its final name, so that no other run can empty or
//   write it meanwhile.
// A lock that is refused stops the run at once with the system's sharing violation (Failure::
// sharing_violation: "I/O error 11" on Linux, "I/O error 32" on Windows), before it
// has touched any file. "dbl.sup" being the catalogue itself under another name (a hard link) is
// refused the same way before anything is opened for writing, locks or no locks, and so is a
// "dbl.sup" that has any second name: emptying it would empty that other file, and the rename
// would leave both names on the result. "dbl.sup" is never followed: a symbolic link of that name,
// wherever it points, is refused as "File access denied" and nothing it points to is touched (in a
// shared folder, a planted link would otherwise empty another user's file). A "dbl.sup" that is not
// a regular file (a FIFO, a device, a socket) is refused the same way, without waiting for a FIFO's
// reader: its lines would go to whoever reads it, and the rename would publish the FIFO. The
// catalogue may be reached through links. A file system without locks is used without them.
#pragma once

#include "line_reader.h"
#include "output.h"
#include "system.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace pairfold {

// Owns one open file's handle and closes it.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(NativeHandle handle) noexcept : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }

    NativeHandle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != no_handle; }
    // Closes the handle held, if any, ignoring how the close went; then holds `handle`.
    void reset(NativeHandle handle = no_handle) noexcept;
    // Closes the handle, throwing the file error of `name` when the close fails.
    void close(const char* name);

private:
    NativeHandle handle_ = no_handle;
};

// The identity of a file whatever name it is reached by: its device (volume) and its number there.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && file == other.file; }
};

// Whether this process's standard output is the regular file that the entry `name` itself is (a link
// not followed): output redirected into the run's own files.
bool standard_output_is(const char* name);

// Standard input as the catalogue (the command line's "-"), named so in messages.
struct StandardInput {};
inline constexpr const char* standard_input_name = "standard input";

// The catalogue, open for reading only. A folder of that name is refused as access denied; a regular
// file is locked shared until close(), and its size and modification time are kept, to tell at the
// end whether another program changed it meanwhile (cut it short, or still writes it). A FIFO is
// waited for until it has a writer, as an open of it waits, except that a stop request ends the wait
// (Stopped) before "dbl.sup" is touched.
class InputFile {
public:
    explicit InputFile(std::string name);
    // Standard input, through a copy of its handle that the run closes; read as the bytes come.
    explicit InputFile(StandardInput);

    const std::string& name() const { return name_; }
    // Where the run reads it from.
    InputSource source() const
    {
        InputSource source{file_.get(), can_block_};
        if (by_name_)
            source.size = size_;  // standard input is read on from where it stands, not from its start
        return source;
    }
    const FileIdentity& identity() const { return identity_; }
    // Its size in bytes, or -1 when it is not a regular file and the size is not known.
    long long size() const { return size_; }
    // Whether a read of it may wait for bytes to come: a pipe, a terminal, a socket.
    bool can_block() const { return can_block_; }
    // Throws the catalogue's "changed while it was read" failure when a regular file's size or
    // modification time is not what it was at the open. A pipe or a device is not checked.
    void check_unchanged() const;
    // Whether the entry `name` itself, not followed if it is a link, is this file.
    bool is_named(const char* name) const;
    void close() { file_.close(name_.c_str()); }

private:
    void take_status();  // what the run keeps of the open file, and its lock

    std::string name_;
    FileHandle file_;
    FileIdentity identity_;
    long long size_ = -1;
    long long modified_ = 0;  // nanoseconds, in the system's own count
    bool can_block_ = false;
    bool by_name_ = true;  // not standard input
};

// The intermediate file, written through a buffer that goes to the file when it is full, at flush()
// and at the close; the buffer and every write hold whole lines. A write that fails, even after
// part of its bytes reached the file (a full disk, a file-size limit), cuts the file back to the end
// of the last whole line in it and is reported; after it nothing more is written. The destructor
// writes nothing.
//
// Opening it: a "dbl.sup" that is the catalogue or has a second name is refused, and so is a
// symbolic link or anything but a regular file (access denied: it is never followed, and a FIFO is
// never waited for); the file is opened without being emptied, locked exclusively without waiting,
// checked to be still the file that the name refers to (another run may have renamed it away in
// between; then it is opened afresh, a few times at most), and only then emptied. A second
// descriptor of it, taken before the file is created so that a run short of descriptors creates
// nothing, keeps the lock after close() until this object is destroyed.
class OutputFile final : public Output {
public:
    static constexpr std::size_t capacity = io_buffer_size;

    // `opened` is called once "dbl.sup" is open, before it is locked or checked (a test's hook).
    OutputFile(const char* name, const InputFile& catalogue, const std::function<void()>& opened = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() = default;

    // Room for `n` (at most `capacity`) more bytes at the returned place; commit() then says how
    // many were written there.
    char* reserve(std::size_t n) override
    {
        if (capacity - used_ < n)
            flush();
        return buffer_.get() + used_;
    }
    void commit(std::size_t n) override { used_ += n; }
    // Bytes of whole lines: copied into the buffer when they fit, else written out at once.
    void write(const char* bytes, std::size_t n) override;

    // Writes out what the buffer holds, throwing the file error of a failed write; does nothing once
    // a write has failed.
    void flush();
    // Writes out what the buffer holds, waits until the file's data is on the disk, and ends the
    // writing, throwing the file error of any step. On POSIX systems the file is closed and its lock
    // stays held; on Windows the handle stays open for publish(), which renames through it.
    void close();
    // Renames "dbl.sup" to the result's name `name` in one atomic step that replaces an earlier
    // result, with no moment when another run could take "dbl.sup" in between, and lets the file go;
    // on POSIX systems the folder is then synced. Only the file this run wrote is published: where
    // another program has renamed a file onto "dbl.sup" meanwhile, that is the sharing violation of
    // "dbl.sup" (Windows renames through the run's own handle). Throws the file error of "dbl.sup"
    // when the refusal is about it (it is not there, or may not be renamed), else of `name`.
    void publish(const std::string& name);

private:
    void open(const InputFile& catalogue, const std::function<void()>& opened);
    void write_out(const char* bytes, std::size_t n);
    void cut_back(const char* bytes, std::size_t reached) noexcept;
    void cut_to(long long end) noexcept;

    IoBuffer buffer_;
    const char* name_;
    std::size_t used_ = 0;
    long long written_ = 0;  // bytes in the file: whole lines
    bool regular_ = false;   // a regular file, which a failed write cuts back
    bool broken_ = false;    // a write has failed
    FileHandle lock_;  // a second handle of the written file; the lock lives as long as it does
    FileHandle file_;
};

}  // namespace pairfold
