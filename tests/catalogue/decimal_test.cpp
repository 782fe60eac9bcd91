// The number reader: syntax, value, overflow, the two paths agreeing, and the locale never consulted.
#include "decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace pairfold {
namespace {

struct Accepted {
    std::string text;
    double value;
};

// Valid texts and the double each reads as. Hexadecimal literals where the exact bits matter.
const Accepted accepted[] = {
    {"5.1", 5.1},
    {"  6.4", 6.4},       // leading blanks
    {"6.4   ", 6.4},      // trailing blanks
    {"+9", 9},
    {"-1.4", -1.4},
    {".", 0},             // the two digit runs and the point take one character together
    {"5.", 5},
    {".5", 0.5},
    {"-.5", -0.5},
    {"1E", 1},            // an exponent with no digits
    {"1e+", 1},
    {"2E-1", 0.2},
    {"12.5e1", 125},
    {"007.50", 7.5},      // leading zeros are not significant
    {"-0", -0.0},
    {"0000000000000000000000000000001", 1},  // many leading zeros stay on the fast path
    {std::string("2.3\0junk", 8), 2.3},      // a byte 0 ends the text
    {".E5", 0},           // "." is a number, and an exponent may follow it
    {"1E-400", 0},        // too small for double: 0, no failure
    {"1E-4999", 0},       // too small even for extended
    {"4.9406564584124654E-324", 0x1p-1074},  // the smallest denormal
    {"1.7976931348623158E308", DBL_MAX},     // rounds to the largest double
    {"1.797693134862315807E308", DBL_MAX},   // below the midpoint 2^1024 - 2^970 by more than half an
                                             // extended unit
    {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: a tie in double, to even
    // Double rounding: the extended value lies on a double midpoint, and ties-to-even from there
    // differs from the double nearest the decimal. Fast path (at most 19 digits, |k| <= 27):
    {"6358709033615982e-26", 0x1.17a8b2f74abdep-34},
    {"249059419111205006e9", 0x1.9c08c453ecf84p+87},
    {"590781690366862e11", 0x1.86f24fafb8fc8p+85},
    // and the general path (55 significant digits): 1 + 2^-53 + 2^-105... rounds to 1 + 2^-53 in
    // extended, then to 1.
    {"1.00000000000000011102230256251565404236316680908203125", 1.0},
};

TEST(ReadDecimal, AcceptsValidTexts)
{
    for (const auto& row : accepted) {
        SCOPED_TRACE("text: \"" + row.text + "\"");
        double value = -12345;
        ASSERT_EQ(read_decimal(row.text, value), DecimalStatus::Ok);
        EXPECT_EQ(value, row.value) << std::hexfloat << value << " vs " << row.value;
        EXPECT_EQ(std::signbit(value), std::signbit(row.value));
    }
}

TEST(ReadDecimal, RejectsTextsOutsideTheSyntax)
{
    const char* const rejected[] = {
        "",        // nothing
        "   ",     // blanks only
        "+",       // a lone sign
        "-",
        "E5",      // starts with the exponent letter
        "+-1",     // two signs
        "1E+-2",
        "2,3",     // a comma is not the decimal separator
        "1 000",   // no thousands separators
        "\t1",     // a tab is not a blank
        "1\t",
        "0x1A",    // no hexadecimal forms
        "INF",
        "NAN",
        "inf",
        "1..2",
        "1.2.3",
        "1E2.5",
        "1 E2",    // blanks only at the ends
        "vAR",
        "2v",
        "1E5000",  // the exponent reached 500 before its last digit
        "1E4999",  // 499 then a fourth digit: the value is beyond extended anyway
        "1.2E4932",  // beyond the 80-bit extended range
        "1E-5000",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(std::string("text: \"") + text + "\"");
        double value = 0;
        EXPECT_EQ(read_decimal(text, value), DecimalStatus::Invalid);
        EXPECT_EQ(read_decimal_general(text, value), DecimalStatus::Invalid);
    }
}

TEST(ReadDecimal, ReportsOverflowBeyondDoubleWithinExtended)
{
    const char* const overflowing[] = {
        "1E400",                    // fits the five columns of the separation
        "1E499",                    // the largest exponent the syntax takes
        "-1E400",
        "1.7976931348623159E308",   // just past the midpoint above DBL_MAX
        "1.7976931348623158079E308",  // below that midpoint, but it rounds onto it in extended, and the
                                      // tie goes to even: 2^1024
        "1.1E4932",                 // still within extended
        "99999999999999999999E480", // 20 digits: the general path
    };
    for (const char* text : overflowing) {
        SCOPED_TRACE(std::string("text: \"") + text + "\"");
        double value = 7;
        EXPECT_EQ(read_decimal(text, value), DecimalStatus::Overflow);
        EXPECT_EQ(value, 7) << "an overflow must leave the value alone";
    }
}

// The fast path must give exactly what the general path gives. Boundary texts first: the edges of
// the fast path (19 and 20 significant digits, powers 10^27 and 10^28), ties, and catalogue-like fields.
TEST(ReadDecimal, FastPathAgreesWithGeneralPathOnBoundaries)
{
    const char* const texts[] = {
        // 19 digits take the one-pass scan; 20 digits, and 2^64 - 1 and 2^64 beyond it, do not.
        "9999999999999999999",  "10000000000000000000", "18446744073709551615", "18446744073709551616",
        "1234567890123456789", "1234567890123456789.", ".1234567890123456789", "123456789.0123456789",
        "0000000000000000000001", "1234567890123456789e27",
        "1234567890123456789e28", "1e-27", "1e-28", "1234567890123456789e-27", "123456789012345678.9e-27",
        "0.1", "0.2", "0.3", "9.25", "9.55", "12.05", "0.55", "99.99", "9999.", "-0.001",
        "6358709033615982e-26", "249059419111205006e9", "590781690366862e11", "9007199254740993",
        "4503599627370497.5", "2.2250738585072011e-308", "5e-324", "1e23", "8.589973e9",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("text: \"") + text + "\"");
        double fast = 0;
        double exact = 0;
        const DecimalStatus fast_status = read_decimal(text, fast);
        ASSERT_EQ(fast_status, read_decimal_general(text, exact));
        if (fast_status == DecimalStatus::Ok) {
            EXPECT_EQ(fast, exact) << std::hexfloat << fast << " vs " << exact;
        }
    }
}

TEST(ReadDecimal, FastPathAgreesWithGeneralPathOnRandomTexts)
{
    std::mt19937_64 random(20261231);  // fixed seed: a failure can be replayed
    char text[64];
    for (int i = 0; i < 200000; ++i) {
        // Up to 20 digits, any of them as the point; every other text has no exponent, so that it
        // reaches the one-pass scan of the commonest form.
        const std::uint64_t digits = random() >> (random() % 64);
        const int point = static_cast<int>(random() % 22);
        const int exponent = static_cast<int>(random() % 61) - 30;
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(digits));
        std::string t(text);
        if (point < static_cast<int>(t.size()))
            t.insert(t.size() - static_cast<std::size_t>(point), ".");
        if (i % 2 == 0)
            t += "e" + std::to_string(exponent);
        double fast = 0;
        double exact = 0;
        ASSERT_EQ(read_decimal(t, fast), read_decimal_general(t, exact)) << t;
        ASSERT_EQ(fast, exact) << t << ": " << std::hexfloat << fast << " vs " << exact;
    }
}

TEST(ReadDecimal, IgnoresTheProcessLocale)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the C library's reader follows the process locale, which the programs never "
                    "change from C (nothing calls setlocale)";
#else
    // The build makes a comma-decimal locale of its own (no root needed); one installed on the
    // machine does as well.
    ::setenv("LOCPATH", PAIRFOLD_TEST_LOCPATH, 1);
    const char* const comma_locales[] = {"pairfold-comma", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* chosen = nullptr;
    for (const char* name : comma_locales) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    ::unsetenv("LOCPATH");
    if (chosen == nullptr)
        GTEST_SKIP() << "no comma-decimal locale: install Debian's locales package (its /usr/share/i18n/locales/de_DE) "
                        "and build again, which makes one in " PAIRFOLD_TEST_LOCPATH;
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');

    double value = 0;
    const DecimalStatus point = read_decimal("1.5", value);
    const double point_value = value;
    const DecimalStatus general = read_decimal_general("1.00000000000000000000005", value);
    const double general_value = value;
    const DecimalStatus comma = read_decimal("1,5", value);
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(point, DecimalStatus::Ok);
    EXPECT_EQ(point_value, 1.5);
    EXPECT_EQ(general, DecimalStatus::Ok);
    EXPECT_EQ(general_value, 1.0);
    EXPECT_EQ(comma, DecimalStatus::Invalid);
#endif
}

}  // namespace
}  // namespace pairfold
