// The output line, piece by piece, and the magnitude figure with its rounding to tenths.
#include "decimal.h"
#include "failure.h"
#include "sup_line.h"
#include "record.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace pairfold {
namespace {

using test::make_line;
using test::record_line;
using test::RecordFields;
using test::same_text;
using namespace std::string_literals;

std::string line_for(const RecordFields& fields)
{
    RecordReader reader;
    std::string out;
    build_output_line(reader.take_apart(make_line(record_line(fields))), out);
    return out;
}

TEST(OutputLine, BuildsTheTwoReferenceLines)
{
    RecordFields f;  // ABC 12, 05 35.2, -05 23, AB, XYZ 345, 5.1, 8.4, 12.5, 123, WIDE PAIR, 987
    EXPECT_TRUE(same_text(R"(05,35.2,0,-05,23,0,51,ABC12/XYZ 345,Double/_AB=12.5"_mag_5.1x8.4_PA123_SAO987_WIDE PAIR,-98)",
                          line_for(f)));

    f.primary = "var";
    f.pair_label = f.secondary = f.separation = f.position_angle = f.notes = f.sao = "";
    EXPECT_TRUE(same_text(R"(05,35.2,0,-05,23,0,var,ABC12/XYZ 345,Double/__"_mag_varx__PA_,-98)", line_for(f)));
}

TEST(OutputLine, PiecesFollowTheRecord)
{
    const struct {
        const char* why;
        RecordFields fields;
        std::string line;
    } cases[] = {
        {"a variable secondary makes the figure var, the primary text stays",
         [] { RecordFields f; f.secondary = "Var."; return f; }(),
         R"(05,35.2,0,-05,23,0,var,ABC12/XYZ 345,Double/_AB=12.5"_mag_5.1xvar_PA123_SAO987_WIDE PAIR,-98)"},
        {"an empty second designation",
         [] { RecordFields f; f.second_designation = ""; return f; }(),
         R"(05,35.2,0,-05,23,0,51,ABC12/,Double/_AB=12.5"_mag_5.1x8.4_PA123_SAO987_WIDE PAIR,-98)"},
        {"2v gives the figure 20 and the text 2",
         [] { RecordFields f; f.primary = "2v"; return f; }(),
         R"(05,35.2,0,-05,23,0,20,ABC12/XYZ 345,Double/_AB=12.5"_mag_2x8.4_PA123_SAO987_WIDE PAIR,-98)"},
        {"commas go out unquoted",
         [] { RecordFields f; f.second_designation = "A,B"; f.notes = "one, two \"q\""; return f; }(),
         R"(05,35.2,0,-05,23,0,51,ABC12/A,B,Double/_AB=12.5"_mag_5.1x8.4_PA123_SAO987_one, two "q",-98)"},
        {"position fields raw, blanks and all",
         [] { RecordFields f; f.ra_hours = " 5"; f.ra_minutes = "35  "; f.dec_degrees = "+ 5"; f.dec_minutes = "  "; return f; }(),
         R"( 5,35  ,0,+ 5,  ,0,51,ABC12/XYZ 345,Double/_AB=12.5"_mag_5.1x8.4_PA123_SAO987_WIDE PAIR,-98)"},
        {"notes without SAO number",
         [] { RecordFields f; f.sao = ""; return f; }(),
         R"(05,35.2,0,-05,23,0,51,ABC12/XYZ 345,Double/_AB=12.5"_mag_5.1x8.4_PA123_WIDE PAIR,-98)"},
        {"SAO number without notes",
         [] { RecordFields f; f.notes = ""; return f; }(),
         R"(05,35.2,0,-05,23,0,51,ABC12/XYZ 345,Double/_AB=12.5"_mag_5.1x8.4_PA123_SAO987,-98)"},
        {"bytes 0 and above 127 go out unchanged",
         [] { RecordFields f; f.notes = std::string("\xe9t\0e", 4); return f; }(),
         "05,35.2,0,-05,23,0,51,ABC12/XYZ 345,Double/_AB=12.5\"_mag_5.1x8.4_PA123_SAO987_\xe9t\0e,-98"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(same_text(c.line, line_for(c.fields)));
    }
}

// The magnitude text as read from the field, counted in tenths and written as the figure.
std::string figure_for(const char* magnitude)
{
    double value = 0;
    EXPECT_EQ(read_decimal(magnitude, value), DecimalStatus::Ok) << magnitude;
    std::string out;
    append_magnitude_figure(out, magnitude_tenths(value));
    return out;
}

TEST(MagnitudeFigure, RoundsTheQuotientByTheDoubleNearestATenth)
{
    const struct {
        const char* magnitude;
        const char* figure;
    } cases[] = {
        // Two decimals ending in 5: F lies above 0.1, so the quotient lands just below or, after the
        // extended rounding, just above the half.
        {"9.25", "92"}, {"9.35", "93"}, {"10.25", "102"}, {"9.55", "96"}, {"12.05", "121"}, {"0.55", "6"},
        {"9.3", "93"}, {"9.5", "95"}, {"10.0", "100"}, {"0.05", "0"}, {"-1.4", "-14"}, {"0", "0"},
        {"-0", "0"},
        {"0.25", "2"},
        {"0.35", "3"},    // the double below 0.35 and F above 0.1: the quotient is below 3.5
        {"0.45", "4"},
        {"99.95", "999"},
        {"1E13", "100000000000000"},
        {"1E14", "1E15"},  // the first figure in scientific form
        {"9E17", "9E18"},
        {"-9E17", "-9E18"},
        {"1.2345E17", "1.2345E18"},
        {"9.2E17", "9.2E18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magnitude);
        EXPECT_EQ(figure_for(c.magnitude), c.figure);
    }
}

TEST(MagnitudeFigure, WritesLargeCountsWithFifteenDigits)
{
    const struct {
        std::int64_t tenths;
        const char* figure;
    } cases[] = {
        {999'999'999'999'999, "999999999999999"},  // the last plain figure
        {-999'999'999'999'999, "-999999999999999"},
        {1'000'000'000'000'000, "1E15"},
        {1'234'567'890'123'456, "1.23456789012346E15"},  // 15 digits, rounded
        {1'000'000'000'000'001, "1E15"},                 // trailing zeros dropped
        {1'500'000'000'000'000, "1.5E15"},
        {1'000'000'000'000'005, "1.00000000000001E15"},  // halfway in n; the product n * F * 10 is above it
        {std::numeric_limits<std::int64_t>::max(), "9.22337203685478E18"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22337203685478E18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenths);
        std::string out;
        append_magnitude_figure(out, c.tenths);
        EXPECT_EQ(out, c.figure);
    }
}

TEST(MagnitudeFigure, FailsWhenTheCountDoesNotFitSixtyFourBits)
{
    // 922337203685477632 is the double whose quotient is 2^63 exactly: one past the largest count.
    for (const double value : {9E99, 1E18, -1E18, 9.3E17, 922337203685477632.0}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(
            {
                try {
                    magnitude_tenths(value);
                } catch (const Failure& failure) {
                    EXPECT_EQ(failure.message(), "Invalid floating point operation");
                    throw;
                }
            },
            Failure);
    }
    EXPECT_NO_THROW(magnitude_tenths(9.2E17));
    // The doubles next to that edge: the one below counts 2^63 - 1280, and -2^63 itself still fits.
    EXPECT_EQ(magnitude_tenths(922337203685477504.0), std::int64_t{9223372036854774528});
    EXPECT_EQ(magnitude_tenths(-922337203685477632.0), std::numeric_limits<std::int64_t>::min());
}

// A record with every field at its full width, every optional piece present and the longest figure
// gives a line of exactly max_output_line bytes, which every buffer that holds a line relies on.
TEST(OutputLine, TheLongestLineIsMaxOutputLine)
{
    const auto full = [](std::size_t width, char c) { return std::string(width, c); };
    const std::string texts[] = {full(2, 'h'), full(4, 'm'),  full(3, 'd'),  full(2, 'n'),  full(15, 'N'),
                                 full(4, 'L'), full(26, 'D'), full(4, 'P'),  full(4, 'S'),  full(5, 's'),
                                 full(3, 'a'), full(61, 'T'), full(6, 'O')};
    Record r;
    r.ra_hours = texts[0];
    r.ra_minutes = texts[1];
    r.dec_degrees = texts[2];
    r.dec_minutes = texts[3];
    r.name = texts[4];
    r.pair_label = texts[5];
    r.second_designation = texts[6];
    r.primary_text = texts[7];
    r.secondary_text = texts[8];
    r.separation_text = texts[9];
    r.position_angle = texts[10];
    r.notes = texts[11];
    r.sao = texts[12];
    r.primary_tenths = std::numeric_limits<std::int64_t>::min();
    std::string line;
    build_output_line(r, line);
    EXPECT_EQ(line.size(), max_output_line) << line;
    std::string figure;
    append_magnitude_figure(figure, r.primary_tenths);
    EXPECT_EQ(figure.size(), max_figure);
}

}  // namespace
}  // namespace pairfold
