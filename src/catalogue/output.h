// Where a run's converted lines go: the intermediate file (files.h) or memory.
#pragma once

#include "sup_line.h"

#include <cstddef>
#include <string>

namespace pairfold {

// Where converted lines go, in file order: room for one line at a time, reserve(n) with n at most
// `capacity` and then commit(n) of the bytes written there, or a run of whole lines with write().
class Output {
public:
    // Bytes after a line that the fast path (fast_path.h) may write over and leave uncommitted.
    static constexpr std::size_t slack = 64;
    // Every Output takes at least this: the longest line, its CR LF and the slack.
    static constexpr std::size_t capacity = max_output_line + 2 + slack;

    virtual char* reserve(std::size_t n) = 0;
    virtual void commit(std::size_t n) = 0;
    virtual void write(const char* bytes, std::size_t n) = 0;

protected:
    Output() = default;
    Output(const Output&) = default;
    Output& operator=(const Output&) = default;
    ~Output() = default;
};

// An Output that keeps every committed byte in memory (for the tests, the fuzzer and tools); what
// was reserved and not committed never shows in `bytes`.
class MemoryOutput final : public Output {
public:
    char* reserve(std::size_t n) override
    {
        line_.resize(n);
        return line_.data();
    }
    void commit(std::size_t n) override { bytes.append(line_.data(), n); }
    void write(const char* more, std::size_t n) override { bytes.append(more, n); }

    std::string bytes;

private:
    std::string line_;
};

}  // namespace pairfold
