// Fuzz target: arbitrary bytes through the number reader (both paths must agree) and, read as a
// catalogue, through line reading, taking records apart and building their lines, and through the
// pipeline, which must give exactly what the sequential conversion gives. Relies on the
// sanitizers for memory and undefined-behaviour faults; aborts on a disagreement.
#include "decimal.h"
#include "failure.h"
#include "convert.h"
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

// The pipeline, with chunk edges chosen by the input, must give what the sequential conversion gives.
void compare_pipeline(int fd, const std::uint8_t* data, std::size_t size)
{
    const pairfold::Filter everything;
    const Outcome expected = outcome_of(fd, [&](pairfold::Output& out) {
        pairfold::LineReader reader(fd);
        pairfold::convert_catalogue(reader, everything, out);
    });
    pairfold::PipelineShape shape;
    shape.chunk_bytes = 336 + (size > 1 ? data[1] * 4u : 0u);
    shape.output_bytes = 200 + (size > 2 ? data[2] * 8u : 0u);
    shape.threads = 1 + (size > 3 ? data[3] % 4 : 0);
    const Outcome got = outcome_of(fd, [&](pairfold::Output& out) { pairfold::convert_in_parallel(fd, everything, out, shape); });
    if (got.bytes != expected.bytes || got.failure != expected.failure || got.line != expected.line) {
        std::fprintf(stderr, "pipeline and sequential disagree: %zu/%zu bytes, \"%s\" line %ld / \"%s\" line %ld\n",
                     got.bytes.size(), expected.bytes.size(), got.failure.c_str(), got.line, expected.failure.c_str(),
                     expected.line);
        std::abort();
    }
}

// Takes the output lines of the shipped per-record code and checks each against its bound.
struct CheckedOutput {
    static constexpr std::size_t capacity = pairfold::max_output_line + 2;
    char line[capacity];
    char* reserve(std::size_t) { return line; }
    void commit(std::size_t n)
    {
        if (n > capacity || line[n - 2] != '\r' || line[n - 1] != '\n' ||
            std::string_view(line, n - 2).substr(n - 6) != ",-98")
            std::abort();
    }
};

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
    ::lseek(fd, 0, SEEK_SET);

    // A buffer of 1 to 256 bytes, chosen by the input, so that lines cross its edge anywhere.
    pairfold::LineReader reader(fd, size > 0 ? 1 + data[0] : 1);
    pairfold::RecordReader records;
    pairfold::Line header;
    reader.read_line(header);
    long line_number = 1;
    CheckedOutput out;
    const pairfold::Filter everything;
    try {
        pairfold::for_each_record(reader, records, line_number, [&](const pairfold::Record& r) {
            // Every number text the record read gives the same value by the fast and general paths.
            for (const std::string_view text : {r.primary_text, r.secondary_text, r.separation_text})
                if (text != "var" && text != "_")
                    check_number_paths(text);
            pairfold::write_if_kept(r, everything, out);
        });
    } catch (const pairfold::Failure&) {
        // A bad field ends a run: the normal outcome for most inputs.
    }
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
