/*
 * Builds catalogue text from fixed-width records, gives a test a folder of its own, and works out
 * the expected result by running the conversion in memory. The same catalogue text can be written
 * to a file for a real run, whose output is then compared with the in-memory one. File names are
 * taken relative to the working directory, which ScratchDir changes for the whole process, so it
 * has to be made before the files are.
 */
#include "test_support.h"

#include "record_loop.h"
#include "decimal.h"
#include "run.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>


namespace pairfold::test {

namespace {
// Counts columns from 1 and keeps the line's length: text is cut or padded with spaces to exactly
// width. With first 6, width 15 and "N 7", offsets 5 to 19 become "N 7" and 12 spaces.
void place(std::string& line, std::size_t first, std::size_t width, const std::string& text)
{
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    line.replace(first - 1, width, field);
}
}  // namespace

std::string record_line(const RecordFields& f)
{
    // Columns that belong to no field, such as 21 and 150 to 162, keep the filler; the last field
    // ends at column 168.
    std::string line(168, f.filler);
    place(line, 6, 15, f.name);
    place(line, 22, 2, f.ra_hours);
    place(line, 25, 4, f.ra_minutes);
    place(line, 30, 3, f.dec_degrees);
    place(line, 34, 2, f.dec_minutes);
    place(line, 37, 4, f.pair_label);
    place(line, 42, 26, f.second_designation);
    place(line, 69, 4, f.primary);
    place(line, 74, 4, f.secondary);
    place(line, 79, 5, f.separation);
    place(line, 85, 3, f.position_angle);
    place(line, 89, 61, f.notes);
    place(line, 163, 6, f.sao);
    return line;
}

Line make_line(std::string_view text)
{
    Line line;
    const std::size_t n = std::min(text.size(), Line::columns);
    std::memcpy(line.storage, text.data(), n);
    std::memset(line.storage + n, ' ', Line::columns - n);
    line.blank = text.find_first_not_of(' ') == std::string_view::npos;
    return line;
}

::testing::AssertionResult same_text(std::string_view expected, std::string_view actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    // Ends at the shorter length when one text begins the other; substr at exactly that length
    // gives an empty string, not an exception.
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    return ::testing::AssertionFailure()
           << "texts differ from column " << i + 1 << "\n  expected: " << expected << "\n  actual:   " << actual
           << "\n  expected from there: " << expected.substr(i, 20) << "\n  actual from there:   " << actual.substr(i, 20);
}

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path().string())
{
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const auto folder = std::filesystem::temp_directory_path() / ("pairfold-test-" + std::to_string(seed()));
        // False means the folder already exists, perhaps another test's, so a new number is tried.
        if (std::filesystem::create_directory(folder))
            path_ = folder.string();
    }
    if (path_.empty())
        throw std::runtime_error("no scratch folder could be made");
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir()
{
    // Errors are dropped because a destructor must not throw. The working directory is left first,
    // as some systems refuse to remove a current one.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + name);
}

std::string read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string numbered_catalogue(int records, int bad)
{
    std::string text = std::string(header) + "\n";
    for (int i = 0; i < records; ++i) {
        RecordFields f;
        f.name = "N " + std::to_string(i);
        // Counts from 1: bad 3 spoils the record with i = 2, and 0 spoils none.
        if (i + 1 == bad) {
            f.name = "BAD";
            f.primary = "vAR";
        }
        text += record_line(f) + "\n";
    }
    return text;
}

std::string converted_in_memory(const std::string& catalogue, bool sorted)
{
    Pieces input(catalogue);
    LineReader reader(input);
    MemoryOutput out;
    Filter filter;
    if (sorted) {
        const RunInputs defaults;
        filter.on = true;
        // The limits are the defaults of RunInputs, so the result matches a sorted run that sets
        // none itself.
        filter.separation = read_number(defaults.separation_limit, TextOrigin::Limit);
        filter.primary = read_number(defaults.primary_limit, TextOrigin::Limit);
        filter.secondary = read_number(defaults.secondary_limit, TextOrigin::Limit);
    }
    FastPath plain_path_alone(false);
    try {
        convert_catalogue(reader, filter, out, plain_path_alone);
    } catch (const Failure&) {
        // the lines before the failing record stay
    }
    return out.bytes;
}

// Needs at least n line feeds in text. For "a\nb\nc\n" and n = 2, end goes 0, 2, 4, giving
// "a\nb\n".
std::string first_lines(const std::string& text, int n)
{
    std::size_t end = 0;
    for (int i = 0; i < n; ++i)
        end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

bool file_exists(const std::string& name)
{
    std::error_code ignored;
    // The link itself is looked at, so a symbolic link to nothing still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(name, ignored));
}

}  // namespace pairfold::test
