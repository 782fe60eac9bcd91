// Benchmarks of the conversion, on a large catalogue generated at start by repeating real records.
//
//   pairfold-bench [benchmark flags]          runs the benchmarks (catalogue size: PAIRFOLD_BENCH_MIB,
//                                             default 256)
//   pairfold-bench --generate FILE MIB        only writes a catalogue of about MIB MiB to FILE
//   pairfold-bench --versus-cp MIB ROUNDS [FOLDER [EARLIER]]
//                                             times cp, pairfold-convert, the file-work floor and
//                                             cat > /dev/null, in a shuffled order each round, on a
//                                             catalogue of MIB MiB in FOLDER (a tmpfs, say; else the
//                                             temporary folder), under taskset -c 0, under
//                                             taskset -c 0,1 and on all cores; prints each round and,
//                                             for each setting, the medians of the ratios to cp.
//                                             EARLIER, another build's pairfold-convert, is timed in
//                                             the same rounds, for a before-and-after side by side,
//                                             in a folder of its own with the same catalogue, so
//                                             that it replaces only its own output;
//                                             then the unusual shapes (blank primaries, lines of 20
//                                             blanks, empty lines, short lines, lines that all go
//                                             to the plain path, of min(MIB, 64) MiB each, and one
//                                             blank line of 1 GiB) against cp, on one core and all
//   pairfold-bench --file-work IN OUT SHARE   the floor: reads IN in 256 KiB pieces, writes SHARE of
//                                             each piece to a new file and renames it over OUT
//
// The records come from the shared real catalogue when it is at hand, else from the bundled sample.
#include "decimal.h"
#include "fast_path.h"
#include "layout.h"
#include "io_buffer.h"
#include "line_reader.h"
#include "sup_line.h"
#include "pipeline.h"
#include "record_loop.h"
#include "record.h"
#include "run.h"
#include "system.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The source catalogue's header and records (line ends dropped).
struct Source {
    std::string header;
    std::vector<std::string> records;
};

Source load_source()
{
    fs::path path = fs::path(PAIRFOLD_SHARED_DATA) / "double-stars-4.0.txt";
    if (!fs::exists(path))
        path = PAIRFOLD_SAMPLE;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    Source s;
    std::string line;
    std::getline(in, s.header);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            s.records.push_back(line);
    }
    return s;
}

// Writes a catalogue of at least `mib` MiB (CR LF line ends); returns its record count.
long generate(const std::string& file, long mib)
{
    const Source s = load_source();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << s.header << "\r\n";
    const auto target = static_cast<std::uintmax_t>(mib) * 1024 * 1024;
    std::uintmax_t written = s.header.size() + 2;
    long count = 0;
    while (written < target) {
        for (const auto& r : s.records) {
            out << r << "\r\n";
            written += r.size() + 2;
            ++count;
        }
    }
    if (!out)
        throw std::runtime_error("cannot write " + file);
    return count;
}

long catalogue_mib()
{
    const char* env = std::getenv("PAIRFOLD_BENCH_MIB");
    return env != nullptr ? std::max(1L, std::atol(env)) : 256;
}

// A scratch folder holding the generated catalogue, made once and removed at exit.
struct Workspace {
    fs::path folder;
    long records = 0;
    std::uintmax_t bytes = 0;

    Workspace()
    {
        folder = fs::temp_directory_path() / ("pairfold-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        records = generate((folder / pairfold::catalogue_name).string(), catalogue_mib());
        bytes = fs::file_size(folder / pairfold::catalogue_name);
        fs::current_path(folder);
    }
    ~Workspace()
    {
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(folder, ignored);
    }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

// The source records as Lines, as the line reader hands them on, and their bytes with CR LF.
std::vector<pairfold::Line> source_lines(std::int64_t& bytes)
{
    const Source s = load_source();
    std::vector<pairfold::Line> lines;
    bytes = 0;
    for (const auto& r : s.records) {
        pairfold::Line line;
        const std::size_t n = std::min(r.size(), pairfold::Line::columns);
        std::memcpy(line.storage, r.data(), n);
        std::memset(line.storage + n, ' ', pairfold::Line::columns - n);
        line.blank = false;
        lines.push_back(line);
        bytes += static_cast<std::int64_t>(r.size() + 2);
    }
    return lines;
}

// Taking a record apart and building its line, over the source records held in memory.
void BM_TakeApartAndBuildLine(benchmark::State& state)
{
    std::int64_t bytes = 0;
    const std::vector<pairfold::Line> lines = source_lines(bytes);
    pairfold::RecordReader reader;
    std::string out;
    out.reserve(512);
    for (auto _ : state) {
        for (const auto& line : lines) {
            pairfold::build_output_line(reader.take_apart(line), out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_TakeApartAndBuildLine);

// The same lines through the fast path, which takes nearly all of them.
void BM_FastPathLine(benchmark::State& state)
{
    std::int64_t bytes = 0;
    const std::vector<pairfold::Line> lines = source_lines(bytes);
    pairfold::RecordReader records;
    pairfold::FastPath fast;
    const pairfold::Filter everything;
    static char out[pairfold::Output::capacity];
    for (auto _ : state) {
        for (const auto& line : lines) {
            benchmark::DoNotOptimize(fast.convert(line, records, everything, out));
            benchmark::ClobberMemory();
        }
    }
    state.counters["taken"] = static_cast<double>(fast.taken()) / (static_cast<double>(state.iterations()) * static_cast<double>(lines.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_FastPathLine);

void BM_ReadDecimalField(benchmark::State& state)
{
    const char* const texts[] = {"9.5", "12.05", "0.6", "95.7", "-1.5", "11", "2.3", "13"};
    double value = 0;
    for (auto _ : state) {
        for (const char* t : texts) {
            pairfold::read_decimal(t, value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_ReadDecimalField);

// The whole run in this process, filter off: every record written.
void BM_RunConversion(benchmark::State& state)
{
    Workspace& w = workspace();
    pairfold::RunInputs inputs;
    inputs.sort = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pairfold::run_conversion(inputs));
    state.SetItemsProcessed(state.iterations() * w.records);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.bytes));
    state.SetLabel(std::to_string(w.bytes >> 20) + " MiB catalogue");
}
BENCHMARK(BM_RunConversion)->ArgName("sort")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An Output that keeps nothing: the conversion's own work, without writing.
class Discard final : public pairfold::Output {
public:
    char* reserve(std::size_t) override { return line_; }
    void commit(std::size_t n) override { bytes_ += n; }
    void write(const char*, std::size_t n) override { bytes_ += n; }

private:
    char line_[capacity];
    std::size_t bytes_ = 0;
};

// The catalogue read from the page cache and converted, output discarded: on this thread alone, and
// through the pipeline.
void BM_ConvertSequentially(benchmark::State& state)
{
    Workspace& w = workspace();
    for (auto _ : state) {
        const int fd = ::open(pairfold::catalogue_name, O_RDONLY);
        pairfold::InputBytes bytes(pairfold::InputSource{fd});
        pairfold::LineReader reader(bytes);
        Discard out;
        pairfold::convert_catalogue(reader, pairfold::Filter{}, out);
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * w.records);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.bytes));
}
BENCHMARK(BM_ConvertSequentially)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertInParallel(benchmark::State& state)
{
    Workspace& w = workspace();
    for (auto _ : state) {
        const int fd = ::open(pairfold::catalogue_name, O_RDONLY);
        Discard out;
        pairfold::convert_in_parallel(fd, pairfold::Filter{}, out);
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * w.records);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.bytes));
}
BENCHMARK(BM_ConvertInParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

double run_command(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// pairfold-convert against cp of the same catalogue, alternating within each iteration so that
// both see the same state of the machine; the iteration time is pairfold-convert's. From the second
// iteration on, each replaces its own earlier output, as a user's repeated runs do.
void BM_CommandLineVersusCp(benchmark::State& state)
{
    Workspace& w = workspace();
    const std::string cp = std::string("cp ") + pairfold::catalogue_name + " copy.txt";
    const std::string convert = std::string("'") + PAIRFOLD_CONVERT + "' >/dev/null";
    double cp_total = 0;
    double convert_total = 0;
    for (auto _ : state) {
        const double cp_time = run_command(cp);
        const double convert_time = run_command(convert);
        cp_total += cp_time;
        convert_total += convert_time;
        state.SetIterationTime(convert_time);
    }
    const auto n = static_cast<double>(state.iterations());
    fs::remove("copy.txt");
    state.counters["cp_ms"] = 1000 * cp_total / n;
    state.counters["convert_ms"] = 1000 * convert_total / n;
    state.counters["ratio"] = convert_total / cp_total;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.bytes));
    state.SetLabel(std::to_string(w.bytes >> 20) + " MiB catalogue");
}
BENCHMARK(BM_CommandLineVersusCp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Only the conversion's file work: read the catalogue in 256 KiB pieces, write as many bytes as the
// conversion writes (`share` of the input) to a new file, and rename it over the old result.
int file_work(const char* in, const char* out, double share)
{
    const int input = ::open(in, O_RDONLY);
    const std::string temporary = std::string(out) + ".new";
    const int output = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (input < 0 || output < 0)
        return 1;
    constexpr std::size_t piece_size = 256 * 1024;
    pairfold::IoBuffer piece(piece_size);  // aligned as the program's own buffers are
    for (ssize_t got; (got = ::read(input, piece.get(), piece_size)) > 0;) {
        const auto n = static_cast<std::size_t>(static_cast<double>(got) * share);
        if (::write(output, piece.get(), n) != static_cast<ssize_t>(n))
            return 1;
    }
    ::close(input);
    return ::close(output) == 0 && std::rename(temporary.c_str(), out) == 0 ? 0 : 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Medians {
    double convert;
    double floor;
    double cat;
    double earlier;          // 0 without an earlier build
    double convert_seconds;  // pairfold-convert's own median time
};

// ROUNDS rounds under one setting (`pin`, a taskset prefix or nothing): each round runs cp,
// pairfold-convert, the file-work floor and cat in a shuffled order, each replacing its own earlier
// output; the ratios are to that round's cp.
Medians rounds_under(const std::string& pin, int rounds, double share, const char* self, const char* earlier,
                     std::mt19937& order)
{
    const std::string catalogue = pairfold::catalogue_name;
    struct Command {
        const char* name;
        std::string line;
        double seconds = 0;
    };
    std::vector<Command> commands = {
        {"cp", pin + "cp " + catalogue + " copy.txt"},
        {"pairfold-convert", pin + "'" + PAIRFOLD_CONVERT + "' >/dev/null"},
        {"file work", pin + "'" + self + "' --file-work " + catalogue + " floor.sup " + std::to_string(share)},
        {"cat", pin + "cat " + catalogue + " >/dev/null"},
    };
    if (earlier != nullptr)  // in a folder of its own, so that it too replaces only its own output
        commands.push_back({"earlier build", "cd earlier && " + pin + "'" + earlier + "' >/dev/null"});
    for (Command& c : commands)
        run_command(c.line);  // every timed run replaces an earlier output
    std::vector<double> convert, floor, cat, before, seconds;
    for (int i = 0; i < rounds; ++i) {
        std::vector<Command*> turn;
        for (Command& c : commands)
            turn.push_back(&c);
        std::shuffle(turn.begin(), turn.end(), order);
        for (Command* c : turn)
            c->seconds = run_command(c->line);
        const double cp = commands[0].seconds;
        seconds.push_back(commands[1].seconds);
        convert.push_back(commands[1].seconds / cp);
        floor.push_back(commands[2].seconds / cp);
        cat.push_back(commands[3].seconds / cp);
        std::printf("  round %d (%s first): cp %.0f ms, pairfold-convert %.0f ms, file work %.0f ms, cat %.0f ms", i + 1,
                    turn.front()->name, 1000 * cp, 1000 * commands[1].seconds, 1000 * commands[2].seconds,
                    1000 * commands[3].seconds);
        if (earlier != nullptr) {
            before.push_back(commands[4].seconds / cp);
            std::printf(", earlier build %.0f ms", 1000 * commands[4].seconds);
        }
        std::printf("\n");
    }
    return {median(convert), median(floor), median(cat), earlier != nullptr ? median(before) : 0, median(seconds)};
}

// The unusual catalogues: each of one shape throughout, as a user's odd file may be. A line of
// each, from the source's i-th record `r` (the first record keeps its primary magnitude).
struct Shape {
    const char* name;
    std::string (*line)(const std::string& r, std::size_t i);
};
const Shape shapes[] = {
    {"blank primaries",
     [](const std::string& r, std::size_t i) {
         std::string line = r;
         if (i > 0 && line.size() >= pairfold::field::Primary::last)
             line.replace(pairfold::field::Primary::first - 1, pairfold::field::Primary::width, pairfold::field::Primary::width, ' ');
         return line;
     }},
    {"lines of 20 blanks", [](const std::string&, std::size_t) { return std::string(20, ' '); }},
    {"empty lines", [](const std::string&, std::size_t) { return std::string(); }},
    {"short lines", [](const std::string& r, std::size_t) { return r.substr(0, pairfold::field::PositionAngle::last); }},
    {"all to the plain path",  // a separation text not seen before, once the fast path's memo is full
     [](const std::string& r, std::size_t i) {
         std::string line = r;
         using pairfold::field::Separation;
         if (line.size() >= Separation::last)
             line.replace(Separation::first - 1, Separation::width, std::to_string(10000 + i % 90000));
         return line;
     }},
};

// Writes about `mib` MiB of one shape's lines, after the source's header, to `file`.
std::uintmax_t write_shape(const std::string& file, const Shape& shape, long mib)
{
    const Source s = load_source();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << s.header << "\n";
    const auto target = static_cast<std::uintmax_t>(mib) * 1024 * 1024;
    std::uintmax_t written = s.header.size() + 1;
    for (std::size_t i = 0; written < target; ++i) {
        const std::string line = shape.line(s.records[i % s.records.size()], i) + "\n";
        out << line;
        written += line.size();
    }
    if (!out)
        throw std::runtime_error("cannot write " + file);
    return written;
}

// One line of 1 GiB of blanks without a line feed, after the header: the line must be looked at
// to its end, and is no record.
std::uintmax_t write_huge_line(const std::string& file)
{
    const Source s = load_source();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << s.header << "\n";
    const std::string piece(1 << 20, ' ');
    for (int i = 0; i < 1024; ++i)
        out << piece;
    if (!out)
        throw std::runtime_error("cannot write " + file);
    return s.header.size() + 1 + (std::uintmax_t{1} << 30);
}

// cp and pairfold-convert of the catalogue in the current folder, in a shuffled order each round:
// the medians of convert's time and of its ratio to cp.
std::pair<double, double> time_against_cp(const std::string& pin, int rounds, std::mt19937& order)
{
    const std::string catalogue = pairfold::catalogue_name;
    std::vector<std::string> lines = {pin + "cp " + catalogue + " copy.txt", pin + "'" + PAIRFOLD_CONVERT + "' >/dev/null"};
    for (const std::string& line : lines)
        run_command(line);
    std::vector<double> seconds, ratios;
    for (int i = 0; i < rounds; ++i) {
        const bool cp_first = order() % 2 == 0;
        const double cp = cp_first ? run_command(lines[0]) : 0;
        const double convert = run_command(lines[1]);
        const double cp_after = cp_first ? cp : run_command(lines[0]);
        seconds.push_back(convert);
        ratios.push_back(convert / cp_after);
    }
    return {median(seconds), median(ratios)};
}

int versus_cp(long mib, int rounds, const char* self, const char* folder, const char* earlier)
{
    if (folder != nullptr)
        setenv("TMPDIR", folder, 1);  // where the workspace is made
    setenv("PAIRFOLD_BENCH_MIB", std::to_string(mib).c_str(), 1);
    Workspace& w = workspace();
    if (earlier != nullptr) {  // the earlier build's folder, with the same catalogue
        fs::create_directories("earlier");
        fs::remove("earlier/" + std::string(pairfold::catalogue_name));
        fs::create_hard_link(pairfold::catalogue_name, "earlier/" + std::string(pairfold::catalogue_name));
    }
    run_command(std::string("'") + PAIRFOLD_CONVERT + "' >/dev/null");
    const double share = static_cast<double>(fs::file_size("Pairfold.sup")) / static_cast<double>(w.bytes);
    const unsigned seed = std::random_device{}();
    std::mt19937 order(seed);
    std::printf("%ld MiB, %ld records in %s; output %.0f %% of the input; order seed %u\n", w.bytes >> 20, w.records,
                w.folder.c_str(), 100 * share, seed);
    const int cores = pairfold::usable_cores();
    struct Setting {
        std::string name;
        std::string pin;
    };
    std::vector<Setting> settings = {{"taskset -c 0", "taskset -c 0 "}};
    if (cores >= 2)
        settings.push_back({"taskset -c 0,1", "taskset -c 0,1 "});
    settings.push_back({"all " + std::to_string(cores) + " cores", ""});
    std::vector<Medians> medians;
    for (const Setting& setting : settings) {
        std::printf("%s:\n", setting.name.c_str());
        medians.push_back(rounds_under(setting.pin, rounds, share, self, earlier, order));
    }
    std::printf("medians of %d rounds, to cp:\n", rounds);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        std::printf("  %-16s pairfold-convert %.2f x, file work %.2f x, cat %.2f x", settings[i].name.c_str(),
                    medians[i].convert, medians[i].floor, medians[i].cat);
        if (earlier != nullptr)
            std::printf(", earlier build %.2f x", medians[i].earlier);
        std::printf("\n");
    }

    // The shapes, on one core and on all: pairfold-convert to cp, and its time a byte against the
    // catalogue's above in the same setting.
    const long shape_mib = std::min(mib, 64L);
    std::printf("shapes (%ld MiB each, the huge line 1 GiB), %d rounds each: pairfold-convert to cp, and its "
                "time a byte to the catalogue's\n", shape_mib, rounds);
    const std::size_t one = 0;
    const std::size_t all = settings.size() - 1;
    const double real_one = medians[one].convert_seconds / static_cast<double>(w.bytes);
    const double real_all = medians[all].convert_seconds / static_cast<double>(w.bytes);
    const fs::path shapes_folder = w.folder / "shapes";
    const auto measure = [&](const char* name, const std::function<std::uintmax_t(const std::string&)>& write) {
        fs::create_directories(shapes_folder);
        fs::current_path(shapes_folder);
        const std::uintmax_t bytes = write(pairfold::catalogue_name);
        const auto [one_seconds, one_ratio] = time_against_cp(settings[one].pin, rounds, order);
        const auto [all_seconds, all_ratio] = time_against_cp(settings[all].pin, rounds, order);
        const auto per_byte = [&](double t) { return t / static_cast<double>(bytes); };
        std::printf("  %-22s one core %.2f x cp, %.2f x a byte; all cores %.2f x cp, %.2f x a byte\n", name,
                    one_ratio, per_byte(one_seconds) / real_one, all_ratio, per_byte(all_seconds) / real_all);
        std::fflush(stdout);
        fs::current_path(w.folder);
        fs::remove_all(shapes_folder);
    };
    for (const Shape& shape : shapes)
        measure(shape.name, [&](const std::string& file) { return write_shape(file, shape, shape_mib); });
    measure("a 1 GiB blank line", write_huge_line);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--file-work") == 0)
        return file_work(argv[2], argv[3], std::atof(argv[4]));
    if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "--versus-cp") == 0)
        return versus_cp(std::atol(argv[2]), std::atoi(argv[3]), fs::read_symlink("/proc/self/exe").c_str(),
                         argc >= 5 ? argv[4] : nullptr, argc == 6 ? argv[5] : nullptr);
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        const long records = generate(argv[2], std::atol(argv[3]));
        std::printf("%s: %ld records\n", argv[2], records);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
