// Shared helpers for the conversion tests: catalogue lines built by field, scratch folders, files.
#pragma once

#include "line_reader.h"
#include "system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <sched.h>
#endif

namespace pairfold::test {

// Whether this build runs under a sanitizer (GCC says so with a macro, clang with __has_feature):
// its run-time needs more stack, threads and descriptors of its own than a plain build.
#if defined(__has_feature)
#define PAIRFOLD_HAS_FEATURE(x) __has_feature(x)
#else
#define PAIRFOLD_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || PAIRFOLD_HAS_FEATURE(address_sanitizer)
inline constexpr bool address_sanitized = true;
#else
inline constexpr bool address_sanitized = false;
#endif
#if defined(__SANITIZE_THREAD__) || PAIRFOLD_HAS_FEATURE(thread_sanitizer)
inline constexpr bool thread_sanitized = true;
#else
inline constexpr bool thread_sanitized = false;
#endif
#undef PAIRFOLD_HAS_FEATURE

// The fields of one catalogue record, each placed at its columns (padded or cut to the width).
// Columns that a record does not read are filled with `filler` so that an off-by-one shows.
struct RecordFields {
    std::string name = "ABC 12";
    std::string ra_hours = "05";
    std::string ra_minutes = "35.2";
    std::string dec_degrees = "-05";
    std::string dec_minutes = "23";
    std::string pair_label = "AB";
    std::string second_designation = "XYZ 345";
    std::string primary = "5.1";
    std::string secondary = "8.4";
    std::string separation = "12.5";
    std::string position_angle = "123";
    std::string notes = "WIDE PAIR";
    std::string sao = "987";
    char filler = '|';
};

// A 168-column record line for these fields (no line end).
std::string record_line(const RecordFields& fields);

// A Line as the reader would hand it on for this text (no line end in it).
Line make_line(std::string_view text);

// Gtest assertion: two texts are byte-identical; on failure names the first differing column.
::testing::AssertionResult same_text(std::string_view expected, std::string_view actual);

// Files opened for the tests, by the system's own means (test_files_posix.cpp, test_files_win32.cpp):
// a file read from its name, and one that holds `bytes` (in memory, or a temporary file gone at the
// close).
// Bytes in memory handed to a line reader at most `piece` at a time, as a file read through a small
// buffer would give them.
class Pieces final : public ByteSource {
public:
    explicit Pieces(std::string_view bytes, std::size_t piece = 65536) : bytes_(bytes), piece_(piece) {}
    std::size_t read(char* into, std::size_t n) override
    {
        const std::size_t got = std::min({n, piece_, bytes_.size()});
        bytes_.copy(into, got);
        bytes_.remove_prefix(got);
        return got;
    }

private:
    std::string_view bytes_;
    std::size_t piece_;
};

NativeHandle open_for_reading(const std::string& name);
NativeHandle handle_of_bytes(const std::string& bytes);
void close_handle(NativeHandle handle);

// A fresh temporary folder that is the current directory for the object's life.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

void write_file(const std::string& name, std::string_view bytes);
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);

// How a program run by the tests ended: its exit status (-1 when a signal ended it) and its output.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs a shell command in the current folder, its standard output and error caught in files there
// (which are removed afterwards).
Outcome shell(const std::string& command);

// pairfold-convert's path, quoted for the shell.
std::string convert_program();

// Runs pairfold-convert with these arguments (already quoted for the shell) in the current folder.
inline Outcome convert(const std::string& arguments) { return shell(convert_program() + " " + arguments); }

#ifdef PAIRFOLD_FAULT_PRELOAD
// The start of a shell line that runs a program with the fault library (fault_preload.cpp) preloaded
// and `faults` (shell assignments) set.
inline std::string preloaded(const std::string& faults)
{
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD='" +
           std::string(PAIRFOLD_FAULT_PRELOAD) + "' " + faults + " ";
}
#endif

// Whether a run through shell() ended by `signal` (the shell reports 128 + its number, or is itself
// replaced by the program and ended so).
inline bool ended_by(const Outcome& o, int signal) { return o.status == 128 + signal || o.status == -1; }

// A catalogue of `records` records with distinct names, each line 169 bytes with its line feed;
// record number `bad` (from 1; 0 for none) has a primary magnitude that is not a number ("vAR"),
// so that a run fails on catalogue line bad + 1.
std::string numbered_catalogue(int records, int bad = 0);

// The result of `catalogue` converted in memory on this thread, with no file and no program: the
// reference that a run's files are compared with, since it shares nothing with their writing.
// Converts up to a failing record, if any; `sorted` applies the filter with the default limits.
std::string converted_in_memory(const std::string& catalogue, bool sorted = false);

// The first `n` lines of `text`.
std::string first_lines(const std::string& text, int n);

// The catalogue header used by the tests (any text would do: it is thrown away).
inline constexpr std::string_view header = "|CON|NAME           |R.A.   |DEC.  |COMP|...";

#if !defined(_WIN32)
// Keeps this thread to the first of the cores it may use until the end of the scope, then gives it
// them all back; what the thread runs meanwhile (the run, or a program it starts) sees one core.
class OnOneCore {
public:
    OnOneCore()
    {
        if (::sched_getaffinity(0, sizeof all_, &all_) != 0)
            throw std::runtime_error("cannot read this thread's cores");
        cpu_set_t one;
        CPU_ZERO(&one);
        for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE}; ++cpu) {
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        if (::sched_setaffinity(0, sizeof one, &one) != 0)
            throw std::runtime_error("cannot keep this thread to one core");
    }
    ~OnOneCore() { ::sched_setaffinity(0, sizeof all_, &all_); }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
    cpu_set_t all_;
};
#endif

}  // namespace pairfold::test
