// Benchmarks of the conversion, on a large catalogue generated at start by repeating real records.
//
//   pairfold-bench [benchmark flags]          runs the benchmarks (catalogue size: PAIRFOLD_BENCH_MIB,
//                                             default 256)
//   pairfold-bench --generate FILE MIB        only writes a catalogue of about MIB MiB to FILE
//
// The records come from the shared real catalogue when it is at hand, else from the bundled sample.
#include "decimal.h"
#include "line_reader.h"
#include "output_line.h"
#include "record.h"
#include "run.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Taking a record apart and building its line, over the source records held in memory.
void BM_TakeApartAndBuildLine(benchmark::State& state)
{
    const Source s = load_source();
    std::vector<pairfold::Line> lines;
    std::int64_t bytes = 0;
    for (const auto& r : s.records) {
        pairfold::Line line;
        const std::size_t n = std::min(r.size(), pairfold::Line::columns);
        std::memcpy(line.storage, r.data(), n);
        std::memset(line.storage + n, ' ', pairfold::Line::columns - n);
        line.blank = false;
        lines.push_back(line);
        bytes += static_cast<std::int64_t>(r.size() + 2);
    }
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

}  // namespace

int main(int argc, char** argv)
{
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
