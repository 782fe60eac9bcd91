// The pipeline against the sequential conversion, its reference: the same bytes, the same failure
// with the same line number and the same lines before it, whatever the chunk edges cut.
#include "record_loop.h"
#include "failure.h"
#include "pipeline.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pairfold {
namespace {

using namespace test;

struct Outcome {
    std::string bytes;
    std::string failure;  // "" when the conversion succeeded
    long line = 0;
    bool operator==(const Outcome& o) const { return bytes == o.bytes && failure == o.failure && line == o.line; }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << o.bytes.size() << " bytes, failure \"" << o.failure << "\" at line " << o.line;
}

// A file reading `bytes`.
NativeHandle memory_file(const std::string& bytes) { return handle_of_bytes(bytes); }

template <typename Convert>
Outcome outcome_of(const std::string& catalogue, Convert&& convert)
{
    const NativeHandle fd = memory_file(catalogue);
    MemoryOutput out;
    Outcome o;
    try {
        convert(fd, out);
    } catch (const Failure& f) {
        o.failure = f.message();
        o.line = f.line();
    }
    close_handle(fd);
    o.bytes = out.bytes;
    return o;
}

Outcome sequential(const std::string& catalogue, const Filter& filter)
{
    return outcome_of(catalogue, [&](NativeHandle fd, Output& out) {
        InputBytes bytes(InputSource{fd});
        LineReader reader(bytes, 7);  // small reads: the reference's own buffer edges fall elsewhere
        convert_catalogue(reader, filter, out);
    });
}

// How the pipeline gets its chunks: from a reader thread, as from a pipe, or from its workers, each
// reading its own range of a file whose size it is told.
enum class Reading { by_a_reader, in_ranges };
const Reading both_ways[] = {Reading::by_a_reader, Reading::in_ranges};
const char* name_of(Reading reading) { return reading == Reading::in_ranges ? "in ranges" : "by a reader"; }

// The file `fd` of the catalogue's bytes, as the pipeline is to read it.
InputSource source_of(NativeHandle fd, const std::string& catalogue, Reading reading)
{
    InputSource input(fd);
    if (reading == Reading::in_ranges)
        input.size = static_cast<long long>(catalogue.size());
    return input;
}

Outcome parallel(const std::string& catalogue, const Filter& filter, const PipelineShape& shape,
                 Reading reading = Reading::by_a_reader, const std::function<void(int)>& starting_thread = {})
{
    return outcome_of(catalogue, [&](NativeHandle fd, Output& out) {
        convert_in_parallel(source_of(fd, catalogue, reading), filter, out, shape, starting_thread);
    });
}

std::string line_with(const char* primary, const char* name = "ABC 12")
{
    RecordFields f;
    f.primary = primary;
    f.name = name;
    return record_line(f);
}

// Catalogues that put the pipeline's difficult cases at every chunk edge the shapes below make.
std::vector<std::pair<std::string, std::string>> catalogues()
{
    const std::string h = std::string(header) + "\n";
    std::string carried = h;
    for (const char* primary : {"Var.", "", "", "", "", "", "2 v", "", "", "6.5", "", "VAR", ""})
        carried += line_with(primary) + "\n";
    std::string crlf;
    for (const char* primary : {"1.5", "", "7", "", ""})
        crlf += line_with(primary) + "\r\n";
    const std::string sample = read_file(PAIRFOLD_SAMPLE);
    std::string sample_crlf;
    for (const char c : sample)
        sample_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string long_lines = line_with("5") + "\n" + line_with("") + std::string(300000, 'n') + "\n" +
                             std::string(200000, ' ') + "\n" +                       // a long blank line
                             std::string(100, '\r') + line_with("4") + std::string(5000, '\r') + "\n" +
                             line_with("") + "\n";
    std::string lone_cr = h + line_with("5").insert(70, "\r") + "\n" + line_with("6") + "\r\r\n" +
                          line_with("").insert(3, "\r") + "\n";
    return {
        {"the bundled sample", sample},
        {"the bundled sample with CR LF", sample_crlf},
        {"primaries carried over chunk edges", carried},
        {"CR LF line ends", h + crlf},
        {"a blank primary first fails with ''", h + line_with("") + "\n" + line_with("5") + "\n"},
        {"a bad record after good ones", carried + line_with("vAR") + "\n" + line_with("5") + "\n"},
        {"the first of two bad records wins", carried + line_with("", "X 1").replace(27, 1, "q") + "\n" +
                                                   line_with("9E99") + "\n"},
        {"long lines, CRs in them", h + long_lines},
        {"a long header", std::string(70000, 'H') + "\n" + long_lines},
        {"a long line blank in its record's columns only", h + line_with("5") + "\n" + std::string(record_columns, ' ') + "n" +
                                                               std::string(5000, ' ') + "\n" + line_with("") + "\n"},
        {"a long line blank but for one byte far past its columns",
         h + line_with("5") + "\n" + std::string(record_columns + 5000, ' ') + std::string(1000, '\r') + "n" +
             std::string(100, ' ') + "\n" + line_with("") + "\n"},
        {"lone CRs inside the kept columns", lone_cr},
        {"a bad record after runs of empty and blank lines",
         h + line_with("5") + "\n" + std::string(40, '\n') + "  \r\n \n\r\n" + std::string(37, '\n') + "   " +
             std::string(20, '\n') + "     " + line_with("vAR").substr(5) + "\n" + line_with("5") + "\n"},
        {"byte 26 inside a line", carried.substr(0, carried.size() / 2) + "\x1a" + carried.substr(carried.size() / 2)},
        {"byte 26 at a line start", carried + "\x1a" + line_with("vAR") + "\n"},
        {"blank and empty lines between records", h + "\n\n" + line_with("5") + "\n   \n\n" + line_with("") + "\n\n"},
        {"no line feed at the end", h + line_with("5") + "\n" + line_with("")},
        {"header only", std::string(header)},
        {"empty", ""},
    };
}

TEST(Pipeline, GivesTheSequentialOutcomeWhereverTheChunksAreCut)
{
    // Chunk and output sizes that put the chunk edges, and the places where a full output leaves the
    // rest of a chunk to the writer, at every line.
    const PipelineShape shapes[] = {
        {336, 200, 4}, {336, 400, 4}, {400, 600, 2}, {1000, 1000, 4}, {4096, 300, 1}, {4096, 8192, 3}, PipelineShape{},
    };
    Filter everything;
    Filter sorted;
    sorted.on = true;
    sorted.separation = 2.3;
    sorted.primary = sorted.secondary = 9;
    for (const auto& [name, bytes] : catalogues()) {
        for (const Filter& filter : {everything, sorted}) {
            const Outcome expected = sequential(bytes, filter);
            for (const PipelineShape& shape : shapes) {
                for (const Reading reading : both_ways) {
                    SCOPED_TRACE(name + ", chunks of " + std::to_string(shape.chunk_bytes) + " bytes, output of " +
                                 std::to_string(shape.output_bytes) + ", " + std::to_string(shape.threads) +
                                 " threads, read " + name_of(reading) + (filter.on ? ", sorted" : ""));
                    EXPECT_EQ(parallel(bytes, filter, shape, reading), expected);
                }
            }
        }
    }
}

TEST(Pipeline, ThePipelineFailuresAreTheSequentialOnes)
{
    // Spot checks that the table above compares outcomes that fail where they should.
    Filter everything;
    const auto all = catalogues();
    EXPECT_EQ(sequential(all[4].second, everything).failure, "'' is not a valid floating point value");
    EXPECT_EQ(sequential(all[4].second, everything).line, 2);
    const Outcome bad = sequential(all[5].second, everything);
    EXPECT_EQ(bad.failure, "'vAR' is not a valid floating point value");
    EXPECT_EQ(bad.line, 15);
    EXPECT_EQ(sequential(all[6].second, everything).failure, "'q' is not a valid integer value");
    const auto after_blank_lines = std::find_if(all.begin(), all.end(), [](const auto& c) {
        return c.first == "a bad record after runs of empty and blank lines";
    });
    ASSERT_NE(after_blank_lines, all.end());
    // Its bad record begins with blanks, which belong to it, not to the blank lines before it.
    for (const Outcome& late : {sequential(after_blank_lines->second, everything),
                                parallel(after_blank_lines->second, everything, PipelineShape{})}) {
        EXPECT_EQ(late.failure, "'vAR' is not a valid floating point value");
        EXPECT_EQ(late.line, 2 + 40 + 3 + 37 + 20 + 1);  // the header, the record, the empty and blank lines
    }
}

TEST(Pipeline, RandomCataloguesAndShapes)
{
    std::mt19937 random(31122026);  // fixed seed: a failure can be replayed
    const char* const primaries[] = {"", "", "", "5.5", "9.25", "var.", "Var", "2 v", "-1.4", "12"};
    const char* const rare[] = {"vAR", "1E99", "x"};
    for (int round = 0; round < 300; ++round) {
        std::string bytes = std::string(header) + (random() % 2 ? "\r\n" : "\n");
        const int records = static_cast<int>(random() % 60);
        for (int i = 0; i < records; ++i) {
            const auto pick = random() % 100;
            std::string line = line_with(pick < 2 ? rare[random() % 3] : primaries[random() % 10]);
            if (pick >= 2 && pick < 6)
                line = std::string(random() % 4, ' ');
            if (pick >= 6 && pick < 9)
                line.insert(random() % line.size(), "\r");
            if (pick == 9)
                line += std::string(random() % 3000, 'z');
            bytes += line + (random() % 3 == 0 ? "\r\n" : "\n");
        }
        if (random() % 10 == 0)
            bytes.insert(random() % bytes.size(), "\x1a");
        const PipelineShape shape{336 + random() % 2000, 200 + random() % 3000, 1 + static_cast<int>(random() % 4)};
        Filter filter;
        filter.on = random() % 2 == 0;
        filter.separation = 2.3;
        filter.primary = filter.secondary = 9;
        SCOPED_TRACE("round " + std::to_string(round));
        const Outcome expected = sequential(bytes, filter);
        for (const Reading reading : both_ways) {
            SCOPED_TRACE(name_of(reading));
            ASSERT_EQ(parallel(bytes, filter, shape, reading), expected);
        }
    }
}

// Workers reading their own ranges against the sequential conversion, where ranges are hardest to
// cut: lines longer than a range, or crossing several; bad records in two ranges at once, of which
// the first in file order must win even when a later range fails first; a byte 26 just before, at
// and just after a range's start; no line feed at the end; ranges of empty and blank lines.
TEST(Pipeline, RangesReadByTheWorkersGiveTheSequentialOutcome)
{
    std::mt19937 random(1012027);  // fixed seed: a failure can be replayed
    const char* const primaries[] = {"", "", "5.5", "9.25", "var.", "2 v", "12"};
    for (int round = 0; round < 400; ++round) {
        const std::size_t range = 336 + random() % 1200;
        const PipelineShape shape{range, 200 + random() % 3000, 1 + static_cast<int>(random() % 4)};
        std::string bytes = std::string(header) + "\n";
        const int records = static_cast<int>(random() % 80);
        int bad = 0;
        for (int i = 0; i < records; ++i) {
            const auto pick = random() % 100;
            std::string line = line_with(primaries[random() % 7]);
            if (pick < 3 && bad < 2) {
                line = line_with(bad++ == 0 ? "vAR" : "1E99");  // two failures, often ranges apart
            } else if (pick < 10) {
                line += std::string(random() % (3 * range), pick % 2 ? 'z' : ' ');  // as long as ranges
            } else if (pick < 14) {
                line = std::string(random() % (2 * range), "\n \r"[random() % 3]);
            } else if (pick < 17) {
                line.insert(random() % line.size(), std::string(1 + random() % 3, '\r'));
            }
            bytes += line + (random() % 4 == 0 ? "\r\n" : "\n");
        }
        if (random() % 3 == 0 && bytes.size() > range + 1) {
            const std::size_t edge = range * (1 + random() % (bytes.size() / range));
            bytes.insert(std::min(bytes.size(), edge - 1 + random() % 3), "\x1a");
        }
        if (random() % 4 == 0 && bytes.back() == '\n')
            bytes.pop_back();
        Filter filter;
        filter.on = random() % 2 == 0;
        filter.separation = 2.3;
        filter.primary = filter.secondary = 9;
        SCOPED_TRACE("round " + std::to_string(round) + ", ranges of " + std::to_string(range) + " bytes, " +
                     std::to_string(bytes.size()) + " in all, " + std::to_string(shape.threads) + " workers");
        ASSERT_EQ(parallel(bytes, filter, shape, Reading::in_ranges), sequential(bytes, filter));
    }
}

// An output that takes its time, so that the writer lags behind the reader and the worker: the ring's
// slots fill up and are taken again and again while earlier chunks still wait to be written.
class SlowOutput final : public Output {
public:
    char* reserve(std::size_t n) override { return kept.reserve(n); }
    void commit(std::size_t n) override { kept.commit(n); }
    void write(const char* bytes, std::size_t n) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kept.write(bytes, n);
    }
    MemoryOutput kept;
};

// One worker gives a ring of four slots; the catalogue makes many more chunks than that. A worker
// that took a chunk beyond the last one filled, or a range whose slot is not given back yet, would
// convert a slot the reader is filling, or one still waiting to be written: bytes lost or twice, or
// a run that never ends.
TEST(Pipeline, AWorkerTakesOnlyFilledChunks)
{
    std::string catalogue = std::string(header) + "\n";
    for (int i = 0; i < 120; ++i)
        catalogue += line_with(i % 3 == 1 ? "" : "6.5", ("X " + std::to_string(i)).c_str()) + "\n";
    const Outcome expected = sequential(catalogue, Filter{});
    for (int round = 0; round < 3; ++round) {
        for (const Reading reading : both_ways) {
            SCOPED_TRACE("round " + std::to_string(round) + ", read " + name_of(reading));
            const NativeHandle fd = memory_file(catalogue);
            SlowOutput out;
            convert_in_parallel(source_of(fd, catalogue, reading), Filter{}, out, PipelineShape{400, 400, 1});
            close_handle(fd);
            EXPECT_EQ(out.kept.bytes, expected.bytes);
        }
    }
}

// Threads the system will not start (a process limit, a container's pid limit): the pipeline goes
// on with those it has, down to the caller's thread alone, with the same bytes and the same failure.
// Thread 0 is the reader, then come the workers; where the workers read ranges there is no reader,
// and they are numbered from 1 all the same.
TEST(Pipeline, ThreadsThatCannotStartLeaveTheOutcomeAsItIs)
{
    std::string catalogue = std::string(header) + "\n";
    for (int i = 0; i < 3000; ++i)
        catalogue += line_with(i % 5 == 2 ? "" : "6.5", ("T " + std::to_string(i)).c_str()) + "\n";
    const std::string failing = catalogue + line_with("vAR") + "\n" + line_with("7") + "\n";
    const PipelineShape shape{2000, 2000, 3};
    const int last = std::min(shape.threads, usable_cores());  // the pipeline's workers, numbered from 1
    const int range_last = std::max(1, std::min(last, usable_cores() - 1));  // beside a writer that converts
    const struct {
        const char* why;
        int refused;  // this thread and every later one
        int started;  // threads the pipeline then asks for
        int started_in_ranges;
    } cases[] = {
        {"no reader: the caller's thread alone", 0, 1, 1},
        {"a reader and no worker", 1, 2, 1},
        {"all but the last worker", last, last + 1, range_last},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        int asked = 0;
        const auto starting = [&](int thread) {
            ++asked;
            if (thread >= c.refused)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        for (const std::string& text : {catalogue, failing}) {
            for (const Reading reading : both_ways) {
                SCOPED_TRACE(name_of(reading));
                asked = 0;
                EXPECT_EQ(parallel(text, Filter{}, shape, reading, starting), sequential(text, Filter{}));
                EXPECT_EQ(asked, reading == Reading::in_ranges ? c.started_in_ranges : c.started);
            }
        }
    }
}

#ifndef _WIN32  // POSIX pipes, and a folder opened for reading, which only POSIX systems allow
// A pipe whose producer sends a few lines at a time, one of them cut across two writes, blocking or
// not (a descriptor handed to the library may be non-blocking; it waits in poll rather than fail
// with EAGAIN): the bytes of the same catalogue read at once.
TEST(Pipeline, APipeFilledSlowlyGivesTheSequentialOutcome)
{
    std::string catalogue = std::string(header) + "\n";
    for (int i = 0; i < 40; ++i)
        catalogue += line_with(i % 4 == 3 ? "" : "6.5", ("P " + std::to_string(i)).c_str()) + "\n";
    const Outcome expected = sequential(catalogue, Filter{});
    for (const bool non_blocking : {false, true}) {
        SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | (non_blocking ? O_NONBLOCK : 0)), 0);
        std::thread producer([&] {
            for (std::size_t at = 0; at < catalogue.size(); at += 500) {
                const std::string piece = catalogue.substr(at, 500);
                EXPECT_EQ(::write(ends[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ::close(ends[1]);
        });
        MemoryOutput out;
        std::string failure;
        try {
            convert_in_parallel(InputSource(ends[0], true), Filter{}, out);
        } catch (const Failure& f) {
            failure = f.message();
        }
        producer.join();
        ::close(ends[0]);
        EXPECT_EQ(failure, "");
        EXPECT_TRUE(same_text(expected.bytes, out.bytes));
    }
}

TEST(Pipeline, AFailedReadIsReportedInItsPlace)
{
    ScratchDir dir;
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    MemoryOutput out;
    try {
        convert_in_parallel(fd, Filter{}, out);
        ADD_FAILURE() << "reading a folder must fail";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "File access denied");  // EISDIR
        EXPECT_EQ(failure.line(), 0);
    }
    ::close(fd);
}

#endif

// The real catalogue through both, with the chunk edges of a real run and of small chunks.
TEST(Pipeline, GivesTheSequentialOutcomeOnTheRealCatalogue)
{
    const auto real = std::filesystem::path(PAIRFOLD_SHARED_DATA) / "double-stars-4.0.txt";
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << real << " is not here";
    const std::string bytes = read_file(real.string());
    Filter sorted;
    sorted.on = true;
    sorted.separation = 2.3;
    sorted.primary = sorted.secondary = 9;
    for (const Filter& filter : {Filter{}, sorted}) {
        const Outcome expected = sequential(bytes, filter);
        EXPECT_EQ(expected.failure, "");
        for (const Reading reading : both_ways) {
            SCOPED_TRACE(name_of(reading));
            EXPECT_EQ(parallel(bytes, filter, PipelineShape{}, reading), expected);
            EXPECT_EQ(parallel(bytes, filter, PipelineShape{1000, 500, 4}, reading), expected);
        }
    }
}

}  // namespace
}  // namespace pairfold
