// Where a run's converted lines go: the intermediate file (files.h) or memory.
#pragma once

#include "output_line.h"

#include <cstddef>
#include <string>

namespace pairfold {

// Where converted lines go, in file order: room for one line at a time, reserve(n) with n at most
// `capacity` and then commit(n) of the bytes written there, or a run of whole lines with write().
class Output {
public:
    static constexpr std::size_t capacity = max_output_line + 2;  // every Output takes at least this

    virtual char* reserve(std::size_t n) = 0;
    virtual void commit(std::size_t n) = 0;
    virtual void write(const char* bytes, std::size_t n) = 0;

protected:
    Output() = default;
    Output(const Output&) = default;
    Output& operator=(const Output&) = default;
    ~Output() = default;
};

// An Output that keeps every byte in memory (for the tests, the fuzzer and tools).
class MemoryOutput final : public Output {
public:
    char* reserve(std::size_t n) override
    {
        bytes.resize(used_ + n);
        return bytes.data() + used_;
    }
    void commit(std::size_t n) override
    {
        used_ += n;
        bytes.resize(used_);
    }
    void write(const char* more, std::size_t n) override
    {
        bytes.append(more, n);
        used_ += n;
    }

    std::string bytes;

private:
    std::size_t used_ = 0;
};

}  // namespace pairfold
