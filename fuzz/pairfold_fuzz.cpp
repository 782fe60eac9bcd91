// Fuzz target: arbitrary bytes through the number reader (both paths must agree) and, read as a
// catalogue, through the record fast path and the plain path, which must agree, and through the
// pipeline, which must give exactly what the sequential conversion gives. Relies on the
// sanitizers for memory and undefined-behaviour faults; aborts on a disagreement.
#include "decimal.h"
#include "failure.h"
#include "record_loop.h"
#include "line_reader.h"
#include "pipeline.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void check_number_paths(std::string_view text)
{
    double fast = 0;
    double exact = 0;
    const pairfold::DecimalStatus a = pairfold::read_decimal(text, fast);
    const pairfold::DecimalStatus b = pairfold::read_decimal_general(text, exact);
    if (a != b || (a == pairfold::DecimalStatus::Ok && std::memcmp(&fast, &exact, sizeof fast) != 0)) {
        std::fprintf(stderr, "number paths disagree on \"%.*s\": %d %a / %d %a\n", static_cast<int>(text.size()),
                     text.data(), static_cast<int>(a), fast, static_cast<int>(b), exact);
        std::abort();
    }
}

struct Outcome {
    std::string bytes;
    std::string failure;
    long line = 0;
};

template <typename Convert>
Outcome outcome_of(int fd, Convert&& convert)
{
    ::lseek(fd, 0, SEEK_SET);
    pairfold::MemoryOutput out;
    Outcome o;
    try {
        convert(out);
    } catch (const pairfold::Failure& f) {
        o.failure = f.message();
        o.line = f.line();
    }
    o.bytes = out.bytes;
    return o;
}

// The pipeline, with chunk edges chosen by the input, must give what the sequential conversion gives,
// its chunks read by a reader thread or (the input says which) as ranges of the file by its workers.
void compare_pipeline(int fd, const std::uint8_t* data, std::size_t size)
{
    const pairfold::Filter everything;
    const Outcome expected = outcome_of(fd, [&](pairfold::Output& out) {
        pairfold::InputBytes bytes(pairfold::InputSource{fd});
        pairfold::LineReader reader(bytes);
        pairfold::convert_catalogue(reader, everything, out);
    });
    pairfold::PipelineShape shape;
    shape.chunk_bytes = 336 + (size > 1 ? data[1] * 4u : 0u);
    shape.output_bytes = 200 + (size > 2 ? data[2] * 8u : 0u);
    shape.threads = 1 + (size > 3 ? data[3] % 4 : 0);
    pairfold::InputSource input(fd);
    if (size > 4 && data[4] % 2 == 0)
        input.size = static_cast<long long>(::lseek(fd, 0, SEEK_END));
    const Outcome got = outcome_of(fd, [&](pairfold::Output& out) { pairfold::convert_in_parallel(input, everything, out, shape); });
    if (got.bytes != expected.bytes || got.failure != expected.failure || got.line != expected.line) {
        std::fprintf(stderr, "pipeline and sequential disagree: %zu/%zu bytes, \"%s\" line %ld / \"%s\" line %ld\n",
                     got.bytes.size(), expected.bytes.size(), got.failure.c_str(), got.line, expected.failure.c_str(),
                     expected.line);
        std::abort();
    }
}

// The fast path against the plain path alone, through the same line reader: the same bytes, the
// same failure on the same line, the same remembered primary magnitude. Memos of two places each
// (when the input says so) make texts share places and fill them.
struct PathOutcome {
    Outcome outcome;
    std::string remembered;
};

PathOutcome by_path(int fd, std::size_t buffer, bool fast_on, const pairfold::MemoBits& bits,
                    const pairfold::Filter& filter)
{
    PathOutcome o;
    pairfold::RecordReader records;
    pairfold::FastPath fast(fast_on, bits);
    o.outcome = outcome_of(fd, [&](pairfold::Output& out) {
        pairfold::InputBytes bytes(pairfold::InputSource{fd});
        pairfold::LineReader reader(bytes, buffer);
        pairfold::Line header;
        reader.read_line(header);
        long line_number = 1;
        pairfold::convert_records(reader, records, fast, line_number, filter, out);
    });
    o.remembered = records.remembered_primary();
    return o;
}

void compare_paths(int fd, const std::uint8_t* data, std::size_t size)
{
    // A buffer of 1 to 256 bytes, chosen by the input, so that lines cross its edge anywhere.
    const std::size_t buffer = size > 0 ? 1 + data[0] : 1;
    pairfold::MemoBits bits;
    if (size > 4 && (data[4] & 1) != 0)
        bits = {1, 1, 1};
    pairfold::Filter filter;
    if (size > 4 && (data[4] & 2) != 0)
        filter = {true, 2.3, 9, 9};
    const PathOutcome plain = by_path(fd, buffer, false, bits, filter);
    const PathOutcome fast = by_path(fd, buffer, true, bits, filter);
    if (fast.outcome.bytes != plain.outcome.bytes || fast.outcome.failure != plain.outcome.failure ||
        fast.outcome.line != plain.outcome.line || fast.remembered != plain.remembered) {
        std::fprintf(stderr, "fast and plain paths disagree: %zu/%zu bytes, \"%s\" line %ld / \"%s\" line %ld\n",
                     fast.outcome.bytes.size(), plain.outcome.bytes.size(), fast.outcome.failure.c_str(),
                     fast.outcome.line, plain.outcome.failure.c_str(), plain.outcome.line);
        std::abort();
    }
}

// Every number text a record read gives the same value by the decimal reader's fast and general paths.
void check_record_numbers(int fd, std::size_t size, const std::uint8_t* data)
{
    ::lseek(fd, 0, SEEK_SET);
    pairfold::InputBytes bytes(pairfold::InputSource{fd});
    pairfold::LineReader reader(bytes, size > 0 ? 1 + data[0] : 1);
    pairfold::RecordReader records;
    pairfold::Line line;
    reader.read_line(line);
    try {
        while (reader.read_line(line)) {
            if (line.blank)
                continue;
            const pairfold::Record& r = records.take_apart(line);
            for (const std::string_view text : {r.primary_text, r.secondary_text, r.separation_text})
                if (text != "var" && text != "_")
                    check_number_paths(text);
        }
    } catch (const pairfold::Failure&) {
        // A bad field ends a run: the normal outcome for most inputs.
    }
}

void convert_records(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("catalogue", 0);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    check_record_numbers(fd, size, data);
    compare_paths(fd, data, size);
    compare_pipeline(fd, data, size);
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_number_paths(bytes.substr(0, bytes.find('\n')));
    convert_records(data, size);
    return 0;
}
