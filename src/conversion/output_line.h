// Building the comma-separated output line of one record, and its magnitude figure.
#pragma once

#include "record.h"

#include <cstdint>
#include <string>

namespace pairfold {

// The primary magnitude value counted in tenths: q = value / F in the 80-bit extended format, F being
// the double nearest 0.1 (0.1000000000000000055511151231257827...), then q rounded to the nearest
// whole number, ties to even. Throws Failure "Invalid floating point operation" when that does not
// fit a signed 64-bit integer. Since F lies slightly above 0.1, 9.25 gives 92 but 9.55 gives 96.
std::int64_t magnitude_tenths(double value);

// Appends the magnitude figure for n tenths: n in decimal digits while |n| < 10^15; beyond, n * F * 10
// with 15 significant digits in scientific form, trailing zeros dropped ("1E15", "9.22337203685478E18").
// Writes the figure to `out` (room for 20 bytes) and returns its end.
char* write_magnitude_figure(char* out, std::int64_t tenths);
void append_magnitude_figure(std::string& out, std::int64_t tenths);

// The longest output line, without its line end: every field at its full width and the longest
// figure (2+1+4+3+3+1+2+3 + 20 + 1+15+1+26 + 9+4+1+5+6+4+1+4+3+3+4+6+1+61+4 = 198).
inline constexpr std::size_t max_output_line = 198;

// Writes the record's output line, without its line end, to `out`, which has room for
// max_output_line bytes; returns its length. The line is
//   RA hours,RA minutes,0,Dec degrees,Dec minutes,0,figure,name/second designation,
//   Double/description,-98
// No field is quoted: commas in the designation or notes go out unchanged.
std::size_t build_output_line(const Record& record, char* out);

// The same line as a string (for tests and tools).
void build_output_line(const Record& record, std::string& out);

}  // namespace pairfold
