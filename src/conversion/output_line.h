// Building the comma-separated output line of one record, and its magnitude figure.
#pragma once

#include "layout.h"
#include "record.h"

#include <cstdint>
#include <string>

namespace pairfold {

// The longest magnitude figure: "-9.22337203685478E18", a sign, 15 significant digits with their
// point, "E" and two exponent digits (a plain figure has at most a sign and 15 digits).
inline constexpr std::size_t max_figure = 20;

// Writes the magnitude figure for n tenths to `out`, which has room for max_figure bytes, and returns
// its end: n in decimal digits while |n| < 10^15; beyond, n * F * 10 with 15 significant digits in
// scientific form, trailing zeros dropped ("1E15", "9.22337203685478E18").
char* write_magnitude_figure(char* out, std::int64_t tenths);
void append_magnitude_figure(std::string& out, std::int64_t tenths);

// The longest output line, without its line end: every field at its full width, the longest figure,
// and every optional piece present. Each normalised text fits its field's width ("var" and "_" too).
inline constexpr std::size_t max_output_line =
    field::RaHours::width + 1 + field::RaMinutes::width + 3 + field::DecDegrees::width + 1 +
    field::DecMinutes::width + 3 + max_figure + 1 + field::Name::width + 1 + field::SecondDesignation::width +
    sizeof(",Double/_") - 1 + field::PairLabel::width + 1 + field::Separation::width + sizeof("\"_mag_") - 1 +
    field::Primary::width + 1 + field::Secondary::width + sizeof("_PA") - 1 + field::PositionAngle::width +
    sizeof("_SAO") - 1 + field::Sao::width + 1 + field::Notes::width + sizeof(",-98") - 1;

// Writes the record's output line, without its line end, to `out`, which has room for
// max_output_line bytes; returns its length. The line is
//   RA hours,RA minutes,0,Dec degrees,Dec minutes,0,figure,name/second designation,
//   Double/description,-98
// No field is quoted: commas in the designation or notes go out unchanged.
std::size_t build_output_line(const Record& record, char* out);

// The same line as a string (for tests and tools).
void build_output_line(const Record& record, std::string& out);

}  // namespace pairfold
