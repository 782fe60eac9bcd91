// Numbers: reading a decimal number, the one rule used for the catalogue's numeric fields and the
// limit texts, and counting a magnitude in tenths.
#pragma once

#include "failure.h"

#include <cstdint>
#include <string_view>

namespace pairfold {

enum class DecimalStatus {
    Ok,
    Invalid,   // not of the syntax below, or beyond the 80-bit extended range
    Overflow,  // a valid text whose value is beyond double precision
};

// Reads `text` as a decimal number into `value`.
//
// Syntax, in this order: any number of blanks (the space character only); at most one sign "+" or "-";
// digits; optionally "." and digits (the two digit runs and the "." together take at least one
// character, so "." reads as 0, "5." as 5, ".5" as 0.5); optionally an exponent: "E" or "e", at most
// one sign, and any number of digits, none included ("1E" is 1). Exponent digits are taken only while
// the exponent read so far is below 500; a further digit makes the text invalid ("1E499" is valid,
// "1E5000" is not). Then any number of blanks and the end of the text; a byte 0 ends the text. Tabs,
// commas, hexadecimal forms, INF and NAN are invalid. The process locale is never consulted.
//
// Value: the exact decimal number rounded to the 80-bit extended format (64-bit significand, nearest,
// ties to even), then that rounded to double. Beyond the extended range the text is Invalid; within it
// but beyond double, Overflow. A value too small for double becomes 0 or a denormal, without failure.
//
// Never consults the process locale. Fails only by its status, but for one thing: a text outside the
// fast path (more than 19 significant digits, or a power of ten beyond 10^27, which no catalogue field
// reaches) is copied for the general path, and that allocation may throw std::bad_alloc.
DecimalStatus read_decimal(std::string_view text, double& value);

// The same reading done by the general path only (for tests and the fuzzer, which check that the
// fast paths give exactly what it gives).
DecimalStatus read_decimal_general(std::string_view text, double& value);

// Reads a number text as a run does, fields and limit texts alike: its value, or Failure "Floating
// point overflow" beyond double, or the not-a-floating-point-value failure quoting the text.
double read_number(std::string_view text, TextOrigin origin);

// The primary magnitude value counted in tenths: q = value / F in the 80-bit extended format, F being
// the double nearest 0.1 (0.1000000000000000055511151231257827...), then q rounded to the nearest
// whole number, ties to even. Throws Failure "Invalid floating point operation" when that does not
// fit a signed 64-bit integer. Since F lies slightly above 0.1, 9.25 gives 92 but 9.55 gives 96.
std::int64_t magnitude_tenths(double value);

}  // namespace pairfold
