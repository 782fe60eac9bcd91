#include "decimal.h"

#include "extended.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>


namespace pairfold {

// The value is defined through the x87 80-bit extended format; GCC and Clang give long double exactly
// that format on x86-64, on Linux and with MinGW-w64 on Windows alike.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format (64-bit significand)");

namespace {

// A text that passed the syntax check, taken apart.
struct Scanned {
    bool negative = false;
    std::string_view int_digits;   // digits before the "." (may be empty)
    std::string_view frac_digits;  // digits after the "." (may be empty)
    bool exponent_negative = false;
    int exponent = 0;              // 0 to 4999, from the exponent digits
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool scan(std::string_view text, Scanned& s)
{
    text = text.substr(0, text.find('\0'));
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        s.negative = text[i++] == '-';

    std::size_t start = i;
    while (i < n && is_digit(text[i]))
        ++i;
    s.int_digits = text.substr(start, i - start);
    bool point = false;
    if (i < n && text[i] == '.') {
        point = true;
        start = ++i;
        while (i < n && is_digit(text[i]))
            ++i;
        s.frac_digits = text.substr(start, i - start);
    }
    if (s.int_digits.empty() && !point)
        return false;  // empty, a lone sign, or a text that starts with the exponent letter

    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            s.exponent_negative = text[i++] == '-';
        for (; i < n && is_digit(text[i]); ++i) {
            if (s.exponent >= 500)
                return false;
            s.exponent = s.exponent * 10 + (text[i] - '0');
        }
    }
    while (i < n && text[i] == ' ')
        ++i;
    return i == n;
}

// 10^0 to 10^27, each exact in the 64-bit significand: 10^k = 2^k * 5^k and 5^27 = 7450580596923828125
// is below 2^63.
constexpr int max_exact_power = 27;
constexpr long double powers_of_ten[max_exact_power + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// Fast path (Clinger's, in extended precision): when the significant digits number at most 19, they
// form an integer m below 10^19 < 2^64, exact in the 64-bit significand; with a decimal exponent k of
// at most 27 in magnitude, 10^|k| is exact too, so m * 10^k or m / 10^-k is one correctly rounded
// extended operation, which is the first rounding the rule asks for. Example: "12.05" is m = 1205,
// k = -2; 1205 / 100 rounds once to the extended value nearest 12.05. Returns false when the text is
// outside the path.
bool fast_value(const Scanned& s, long double& x)
{
    std::uint64_t m = 0;
    int significant = 0;
    const auto take = [&](std::string_view digits) {
        for (const char c : digits) {
            const auto d = static_cast<unsigned>(c - '0');
            if (m == 0 && d == 0)
                continue;  // a leading zero is not significant
            if (++significant > 19)
                return false;
            m = m * 10 + d;
        }
        return true;
    };
    if (!take(s.int_digits) || !take(s.frac_digits))
        return false;
    if (m == 0) {
        x = 0.0L;
        return true;
    }
    const long k = (s.exponent_negative ? -s.exponent : s.exponent) - static_cast<long>(s.frac_digits.size());
    if (k < -max_exact_power || k > max_exact_power)
        return false;
    const auto mantissa = static_cast<long double>(m);
    x = k >= 0 ? mantissa * powers_of_ten[k] : mantissa / powers_of_ten[-k];
    return true;
}

// General path: the C library's reader (extended.h) rounds any decimal text correctly to extended,
// whatever the process locale. It is given a normalised text, so that "." and "1E" need no special
// handling on its side. Returns false when the value is beyond the extended range.
bool general_value(const Scanned& s, long double& x)
{
    std::string normal;
    normal.reserve(s.int_digits.size() + s.frac_digits.size() + 8);
    normal.append(s.int_digits.empty() ? std::string_view("0") : s.int_digits);
    normal += '.';
    normal.append(s.frac_digits);
    normal += s.exponent_negative ? "e-" : "e";
    normal += std::to_string(s.exponent);
    return read_extended(normal, x);
}

DecimalStatus finish(const Scanned& s, long double x, double& value)
{
    const auto d = static_cast<double>(x);  // the second rounding, extended to double
    if (std::isinf(d))
        return DecimalStatus::Overflow;
    value = s.negative ? -d : d;
    return DecimalStatus::Ok;
}

}  // namespace

DecimalStatus read_decimal(std::string_view text, double& value)
{
    Scanned s;
    if (!scan(text, s))
        return DecimalStatus::Invalid;
    long double x = 0.0L;
    if (!fast_value(s, x) && !general_value(s, x))
        return DecimalStatus::Invalid;
    return finish(s, x, value);
}

DecimalStatus read_decimal_general(std::string_view text, double& value)
{
    Scanned s;
    if (!scan(text, s))
        return DecimalStatus::Invalid;
    long double x = 0.0L;
    if (!general_value(s, x))
        return DecimalStatus::Invalid;
    return finish(s, x, value);
}

double read_number(std::string_view text, TextOrigin origin)
{
    double value = 0;
    switch (read_decimal(text, value)) {
    case DecimalStatus::Ok:
        return value;
    case DecimalStatus::Overflow:
        throw Failure::overflow();
    case DecimalStatus::Invalid:
        break;
    }
    throw Failure::not_float(text, origin);
}

std::int64_t magnitude_tenths(double value)
{
    constexpr long double two_to_63 = 9223372036854775808.0L;
    const long double q = static_cast<long double>(value) / static_cast<long double>(0.1);
    const long double n = std::rint(q);  // the run's rounding: nearest, ties to even
    if (!(n >= -two_to_63 && n < two_to_63))
        throw Failure::invalid_operation();
    return static_cast<std::int64_t>(n);
}

}  // namespace pairfold
