/*
 * Turns a record into its comma-separated line, and magnitudes into whole tenths and then into
 * text. A figure is a plain integer while it is short, else it is cut out of to_chars' scientific
 * form.
 */
#include "output_line.h"

#include "failure.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace pairfold {

namespace {
constexpr double tenth = 0.1;  // F: the double nearest 0.1, slightly above it
constexpr long double two_to_63 = 9223372036854775808.0L;
constexpr std::int64_t plain_limit = 1'000'000'000'000'000;  // 10^15
}  // namespace

// Where long double is wider than double, 0.75 / F stays just below 7.5 and gives 7; a double
// quotient would round to 7.5 and then to 8.
std::int64_t magnitude_tenths(double value)
{
    const long double q = static_cast<long double>(value) / static_cast<long double>(tenth);
    const long double n = std::nearbyint(q);  // the default rounding: nearest, ties to even
    // Written as a negation so that NaN, which fails both comparisons, throws too. It must come
    // before the cast, which is undefined out of range; -2^63 fits, 2^63 does not.
    if (!(n >= -two_to_63 && n < two_to_63))
        throw Failure::invalid_operation();
    return static_cast<std::int64_t>(n);
}

void append_magnitude_figure(std::string& out, std::int64_t tenths)
{
    char digits[40];
    if (tenths > -plain_limit && tenths < plain_limit) {
        const auto end = std::to_chars(digits, digits + sizeof digits, tenths).ptr;
        out.append(digits, end);
        return;
    }
    // n * F * 10 lies within one unit of its 15th digit of n, so this is n to 15 significant digits.
    const long double product = static_cast<long double>(tenths) * static_cast<long double>(tenth) * 10.0L;
    // 14 digits after the point make 15 significant ones.
    const auto end = std::to_chars(digits, digits + sizeof digits, product, std::chars_format::scientific, 14).ptr;
    const std::string_view text(digits, static_cast<std::size_t>(end - digits));  // like "1.00000000000000e+18"
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    // For 10^18 tenths the mantissa "1.00000000000000" shrinks to "1.", then to "1", and the line
    // gets "1E18". The point stops the trimming, so zeros in front of it are never at risk.
    mantissa = mantissa.substr(0, mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.')
        mantissa.remove_suffix(1);
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '+')
        exponent.remove_prefix(1);
    out.append(mantissa);
    out += 'E';
    // The exponent is at least 15 here, so a nonzero digit is always found.
    out.append(exponent.substr(exponent.find_first_not_of('0')));
}

void build_output_line(const Record& r, std::string& out)
{
    out.clear();
    out.append(r.ra_hours).append(",").append(r.ra_minutes).append(",0,");
    out.append(r.dec_degrees).append(",").append(r.dec_minutes).append(",0,");
    if (r.variable)
        out.append("var");
    else
        append_magnitude_figure(out, r.primary_tenths);
    out.append(",").append(r.name).append("/").append(r.second_designation);

    out.append(",Double/_");
    // Each optional piece brings its own separator, so an empty one leaves no trace. Label AB,
    // separation 2.5, magnitudes 6.1 and 8.0 and angle 120 give AB=2.5"_mag_6.1x8.0_PA120.
    if (!r.pair_label.empty())
        out.append(r.pair_label).append("=");
    out.append(r.separation_text).append("\"_mag_");
    out.append(r.primary_text).append("x").append(r.secondary_text);
    out.append("_PA").append(r.position_angle);
    if (!r.sao.empty())
        out.append("_SAO").append(r.sao);
    if (!r.notes.empty())
        out.append("_").append(r.notes);
    out.append(",-98");
}

}  // namespace pairfold
