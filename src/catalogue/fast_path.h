// The fast path for record lines: the common line taken apart, filtered and written in one pass,
// every other line handed back to the plain path (RecordReader and build_output_line), which stays
// the rule. What it takes, what it hands back and why its bytes are the plain path's: fast_path.cpp.
#pragma once

#include "filter.h"
#include "line_reader.h"
#include "output.h"
#include "record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

// Whether this build has the fast path: SSE2, the x86-64 baseline, is all it needs. Only a build
// that takes the macro away (CI's, to test the plain path alone) converts every line by the plain path.
#if defined(__SSE2__)
#define PAIRFOLD_FAST_PATH 1
#else
#define PAIRFOLD_FAST_PATH 0
#endif

namespace pairfold {

// The sizes of the fast path's memos of number texts, as powers of two: room for the distinct
// texts of a real catalogue, about 100 of each magnitude and 700 separations. Tests make them tiny,
// so that texts share places and a memo fills up.
struct MemoBits {
    unsigned primaries = 9;
    unsigned secondaries = 9;
    unsigned separations = 11;
};

// One per thread: its memos serve every chunk and RecordReader the thread works on. A RecordReader
// holds what a run remembers from line to line; the fast path keeps it as the plain path does.
class FastPath {
public:
    enum class HandBack {
        tenths_digit,  // column 28 is neither a digit nor a blank
        bad_number,    // a number field, or the remembered primary magnitude, fails its rule
        no_room,       // a number text not seen before, and its memo is full where it would go
    };
    static constexpr std::size_t reasons = static_cast<std::size_t>(HandBack::no_room) + 1;
    static constexpr std::size_t handed_back = std::numeric_limits<std::size_t>::max();

    static constexpr bool in_this_build = PAIRFOLD_FAST_PATH;

    // `on` false: every line is handed back, for comparing the plain path alone. A build without the
    // fast path hands every line back.
    explicit FastPath(bool on = true, const MemoBits& bits = {});
    ~FastPath();
    FastPath(const FastPath&) = delete;
    FastPath& operator=(const FastPath&) = delete;

    // For a line that is not blank: writes its output line and CR LF at `out`, which has room for
    // Output::capacity bytes, and returns their length, or 0 when the filter drops the record;
    // `records` then remembers what the plain path would. Returns handed_back, having changed
    // nothing, for a line the plain path is to take.
    std::size_t convert(const Line& line, RecordReader& records, const Filter& filter, char* out);

    // Lines converted, and lines handed back for each reason, so far.
    std::size_t taken() const { return taken_; }
    std::size_t handed_back_for(HandBack why) const { return handed_back_[static_cast<std::size_t>(why)]; }

private:
    struct Memo;
    struct Known;
    template <typename Field>
    const Known* known(Memo& memo, const char* columns, HandBack& why);
    template <typename Field>
    [[gnu::noinline, gnu::cold]] const Known* learn(Known& k, std::uint64_t key, const char* columns, HandBack& why);

    bool on_;
    std::unique_ptr<Memo> primaries_;
    std::unique_ptr<Memo> secondaries_;
    std::unique_ptr<Memo> separations_;
    std::size_t taken_ = 0;
    std::array<std::size_t, reasons> handed_back_{};
};

}  // namespace pairfold
