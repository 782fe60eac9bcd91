// The record fast path against the plain path: the same bytes, the same failure on the same line and
// the same remembered primary magnitude, on random catalogues; every reason to hand a line back
// reached; and almost every line of the sample and of a real catalogue taken by the fast path.
#include "record_loop.h"
#include "decimal.h"
#include "fast_path.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace pairfold {
namespace {

using test::RecordFields;

struct PathOutcome {
    std::string bytes;
    std::string failure;
    long line = 0;
    std::string remembered;
};

// The catalogue's records converted through `fast` (on or off) from lines read by `reader`.
PathOutcome convert_with(FastPath& fast, LineReader& reader, const Filter& filter)
{
    Line header;
    reader.read_line(header);
    long line_number = 1;
    RecordReader records;
    MemoryOutput out;
    PathOutcome o;
    try {
        convert_records(reader, records, fast, line_number, filter, out);
    } catch (const Failure& failure) {
        o.failure = failure.message();
        o.line = failure.line();
    }
    o.bytes = out.bytes;
    o.remembered = records.remembered_primary();
    return o;
}

// Read from bytes held in a buffer of exactly their size, so that a read past a line that has no
// slack after it is out of bounds; the line reader takes most lines in one pass, where they stand.
PathOutcome convert_with(FastPath& fast, const std::string& catalogue, const Filter& filter)
{
    const std::unique_ptr<char[]> exact(new char[catalogue.size()]);
    std::memcpy(exact.get(), catalogue.data(), catalogue.size());
    LineReader reader(std::string_view(exact.get(), catalogue.size()));
    return convert_with(fast, reader, filter);
}

// The reference: the plain path alone, its lines read through a buffer too small for the
// line reader's one pass, so that every line is put together its general way.
PathOutcome plain_reference(const std::string& catalogue, const Filter& filter)
{
    test::Pieces input(catalogue);
    FastPath plain(false);
    LineReader reader(input, 100);
    return convert_with(plain, reader, filter);
}

::testing::AssertionResult same_outcome(const PathOutcome& plain, const PathOutcome& fast)
{
    if (plain.failure != fast.failure || plain.line != fast.line)
        return ::testing::AssertionFailure() << "plain \"" << plain.failure << "\" at line " << plain.line << ", fast \""
                                             << fast.failure << "\" at line " << fast.line;
    if (plain.remembered != fast.remembered)
        return ::testing::AssertionFailure() << "remembered \"" << plain.remembered << "\" and \"" << fast.remembered << "\"";
    return test::same_text(plain.bytes, fast.bytes);
}

// Record lines of the shapes a catalogue allows, with now and then one it does not: bad numbers, an
// odd tenths digit, short and long lines, carriage returns, bytes 0 (a number field of nothing else
// among them) and above 127.
class RandomCatalogue {
public:
    explicit RandomCatalogue(std::uint64_t seed) : random_(seed) {}

    std::string catalogue(int records)
    {
        std::string text(test::header);
        const bool crlf = chance(2);
        text += crlf ? "\r\n" : "\n";
        first_ = !chance(50);  // mostly a primary magnitude of its own first: nothing is remembered yet
        for (int i = 0; i < records; ++i) {
            text += line();
            text += crlf ? "\r\n" : "\n";
        }
        if (chance(2))
            text.pop_back();  // the last line without its line end, or with a lone CR
        return text;
    }

    Filter filter()
    {
        if (chance(2))
            return {};
        return {true, static_cast<double>(below(30)) / 4, static_cast<double>(below(60)) / 4,
                static_cast<double>(below(60)) / 4};
    }

private:
    bool chance(unsigned n) { return below(n) == 0; }
    unsigned below(unsigned n) { return static_cast<unsigned>(random_() % n); }

    // Text of up to `width` bytes from `alphabet`, blanks included.
    std::string word(const char* alphabet, std::size_t width)
    {
        const std::size_t n = below(static_cast<unsigned>(width) + 1);
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += alphabet[below(static_cast<unsigned>(std::strlen(alphabet)))];
        return s;
    }

    // A number field's text, placed anywhere in its columns: mostly a magnitude or separation form,
    // sometimes a rarer form of its field (a variable form for a magnitude, "2v" for the primary), a
    // blank, a form the reader refuses or one beyond double.
    enum class Kind { primary, secondary, separation };
    std::string number(std::size_t width, Kind kind)
    {
        static const char* const rare[] = {"2v", "2 v", "var.", "Var", "VAR.", "var", "_", ".", "1E", "5.",
                                           ".5", "+3", "-1.5", "1E9", "0", "-0", "1 2", "00.50"};
        const unsigned skip = kind == Kind::primary ? 0 : kind == Kind::secondary ? 2 : 6;  // rare forms not of the field
        static const char* const bad[] = {"v", "-", "vAR", "x1", "1,5", "1e999", "9e99", "E5", "+-1", "2vv"};
        std::string s;
        switch (below(50)) {
        case 0:
            s = rare[std::max(skip, below(std::size(rare)))];
            break;
        case 1:
            s.clear();
            break;
        case 2:
            s = chance(400) ? word("0123456789.eE+- x", width) : chance(200) ? bad[below(std::size(bad))] : "7.5";
            break;
        case 3:  // bytes 0, the field's every column among them now and then, a digit with them or not
            if (chance(400)) {
                s.assign(chance(2) ? width : 1 + below(static_cast<unsigned>(width)), '\0');
                if (chance(2))
                    s[below(static_cast<unsigned>(s.size()))] = '5';
            } else {
                s = "7.5";
            }
            break;
        default:  // as a catalogue has them: a few hundred texts, mostly from the first column
            s = std::to_string(below(kind == Kind::separation ? 1000 : 100));
            if (!chance(4))
                s.insert(s.size() - 1, ".");
        }
        s = s.substr(0, width);
        if (chance(10))
            s.insert(0, below(static_cast<unsigned>(width - s.size()) + 1), ' ');
        return s;
    }

    std::string line()
    {
        RecordFields f;
        f.filler = chance(2) ? ' ' : '|';
        f.name = word("ABCSTFOJ 0123456789 ", 15);
        f.ra_hours = word("0123456789 ", 2);
        static const char* const odd_tenths[] = {"/", ":", "x", ".", "\xB9"};  // either side of the digits, and others
        f.ra_minutes = word("0123456789. ", 3) + (chance(1000) ? odd_tenths[below(std::size(odd_tenths))] : chance(3) ? " " : "5");
        f.dec_degrees = word("+-0123456789 ", 3);
        f.dec_minutes = word("0123456789 ", 2);
        f.pair_label = chance(3) ? word("ABCDx ", 4) : "";
        f.second_designation = word("ADS HD 0123456789, ", 26);
        f.primary = first_ || !chance(8) ? number(4, Kind::primary) : "";
        first_ = false;
        f.secondary = number(4, Kind::secondary);
        f.separation = number(5, Kind::separation);
        f.position_angle = word("0123456789 ", 3);
        f.notes = chance(3) ? word("abc KM0,\"; ", 61) : "";
        f.sao = word("0123456789 ", 6);
        std::string text = test::record_line(f);
        if (chance(300))
            text[below(168)] = chance(2) ? '\0' : '\xE9';
        if (chance(300))
            text.insert(below(168), "\r");
        if (chance(200))
            text.resize(below(168));
        else if (chance(200))
            text += std::string(below(300), chance(2) ? ' ' : 'z');
        return text;
    }

    std::mt19937_64 random_;
    bool first_ = true;
};

// About a million records converted (a catalogue ends at its failure, if any); under the sanitizers,
// where a record costs some ten times as much, a tenth of them.
constexpr int catalogues = test::address_sanitized || test::thread_sanitized ? 150 : 1500;
constexpr int records_per_catalogue = 1000;

TEST(FastPath, GivesThePlainPathsBytesFailuresAndStateOnRandomCatalogues)
{
    const std::uint64_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomCatalogue random(seed);
    FastPath plain(false);
    FastPath fast;                  // memos as a run has them, kept from catalogue to catalogue
    FastPath tiny(true, {1, 1, 1});  // two places each: texts share them and fill them
    std::size_t records = 0;
    for (int i = 0; i < catalogues; ++i) {
        const std::string catalogue = random.catalogue(records_per_catalogue);
        const Filter filter = random.filter();
        const PathOutcome expected = plain_reference(catalogue, filter);
        ASSERT_TRUE(same_outcome(expected, convert_with(plain, catalogue, filter))) << "catalogue " << i << ", plain";
        ASSERT_TRUE(same_outcome(expected, convert_with(fast, catalogue, filter))) << "catalogue " << i;
        ASSERT_TRUE(same_outcome(expected, convert_with(tiny, catalogue, filter))) << "catalogue " << i << ", tiny memos";
        records += static_cast<std::size_t>(expected.line > 0 ? expected.line - 1 : records_per_catalogue);
    }
    std::printf("%zu records; fast path: %zu taken, handed back %zu for the tenths digit, %zu for a bad number, "
                "%zu for no room; tiny memos: %zu taken, %zu for no room\n",
                records, fast.taken(), fast.handed_back_for(FastPath::HandBack::tenths_digit),
                fast.handed_back_for(FastPath::HandBack::bad_number), fast.handed_back_for(FastPath::HandBack::no_room),
                tiny.taken(), tiny.handed_back_for(FastPath::HandBack::no_room));
    EXPECT_GE(records, std::size_t{catalogues} * records_per_catalogue / 2);
    EXPECT_EQ(plain.taken(), 0u);
    if (!FastPath::in_this_build)
        return;  // the plain path against itself
    EXPECT_GT(fast.taken(), records / 2);
    EXPECT_GT(fast.handed_back_for(FastPath::HandBack::tenths_digit), 0u);
    EXPECT_GT(fast.handed_back_for(FastPath::HandBack::bad_number), 0u);
    EXPECT_GT(tiny.taken(), 0u);
    EXPECT_GT(tiny.handed_back_for(FastPath::HandBack::no_room), 0u);
}

// A number field of bytes 0 in every column fails as on the plain path, in a fast path whose memos are
// still empty, where such a field's raw columns would be read as zero bytes of key.
TEST(FastPath, ANumberFieldOfBytesZeroFailsAsOnThePlainPath)
{
    const struct {
        const char* row;
        void (*set)(RecordFields&);
    } cases[] = {
        {"primary magnitude", [](RecordFields& f) { f.primary = std::string(4, '\0'); }},
        {"secondary magnitude", [](RecordFields& f) { f.secondary = std::string(4, '\0'); }},
        {"separation", [](RecordFields& f) { f.separation = std::string(5, '\0'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        RecordFields f;
        c.set(f);
        const std::string catalogue = std::string(test::header) + "\n" + test::record_line(RecordFields{}) + "\n" +
                                      test::record_line(f) + "\n" + test::record_line(RecordFields{}) + "\n";
        FastPath fast;
        const PathOutcome plain = plain_reference(catalogue, {});
        EXPECT_EQ(plain.line, 3);
        EXPECT_TRUE(same_outcome(plain, convert_with(fast, catalogue, {})));
    }
}

// Texts that share a memo place keep their own values and texts, the first time and every time after.
TEST(FastPath, TextsThatShareAMemoPlaceKeepTheirOwnReadings)
{
    const char* const texts[] = {"5.1", "6.2", "7.3", "1.5", "12", "9.25", "9.55", "-1.4", ".5", "5.", "10.3", "0"};
    std::string catalogue = std::string(test::header) + "\n";
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            RecordFields f;
            f.primary = texts[i];
            f.secondary = texts[(i + 5) % std::size(texts)];
            f.separation = texts[(i + 7) % std::size(texts)];
            catalogue += test::record_line(f) + "\n";
        }
    }
    FastPath tiny(true, {1, 1, 1});
    EXPECT_TRUE(same_outcome(plain_reference(catalogue, {}), convert_with(tiny, catalogue, {})));
    if (FastPath::in_this_build) {
        EXPECT_GT(tiny.taken(), 0u);
        EXPECT_GT(tiny.handed_back_for(FastPath::HandBack::no_room), 0u);
    }
}

// The fast path takes at least 99 % of a real catalogue's lines, and gives the plain path's bytes.
void expect_almost_all_taken(const std::string& catalogue)
{
    if (!FastPath::in_this_build)
        GTEST_SKIP() << "this build has no fast path";
    FastPath fast;
    EXPECT_TRUE(same_outcome(plain_reference(catalogue, {}), convert_with(fast, catalogue, {})));
    std::size_t handed_back = 0;
    for (std::size_t why = 0; why < FastPath::reasons; ++why)
        handed_back += fast.handed_back_for(static_cast<FastPath::HandBack>(why));
    const std::size_t lines = fast.taken() + handed_back;
    std::printf("%zu of %zu record lines taken by the fast path\n", fast.taken(), lines);
    EXPECT_GT(lines, 10u);
    EXPECT_GE(fast.taken(), lines * 99 / 100) << fast.taken() << " of " << lines << " lines taken";
}

TEST(FastPath, TakesAlmostEveryLineOfTheSample) { expect_almost_all_taken(test::read_file(PAIRFOLD_SAMPLE)); }

TEST(FastPath, TakesAlmostEveryLineOfARealCatalogue)
{
    const auto real = std::filesystem::path(PAIRFOLD_SHARED_DATA) / "double-stars-4.0.txt";
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << real << " is not here";
    expect_almost_all_taken(test::read_file(real.string()));
}

}  // namespace
}  // namespace pairfold
