// The .sup line: the one description of its pieces in order, with their separators and
// placeholders (sup::line), which both paths write by, the plain path from a Record
// (build_output_line) and the fast path from a line's columns (fast_path.cpp); its longest length,
// found by the same description; and the magnitude figure.
#pragma once

#include "layout.h"
#include "record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace sup {

// Where the line goes: bytes at a char*, or a length that only counts them.
struct Length {
    std::size_t bytes = 0;
};

template <std::size_t N>
char* put(char* out, const char (&literal)[N])
{
    std::memcpy(out, literal, N - 1);
    return out + N - 1;
}
template <std::size_t N>
constexpr Length put(Length at, const char (&)[N])
{
    return {at.bytes + N - 1};
}

// The line of one record, without its line end:
//   RA hours,RA minutes,0,Dec degrees,Dec minutes,0,figure,name/second designation,
//   Double/_[pair label=]separation"_mag_primary x secondary_PA angle[_SAO number][_notes],-98
// with "var" for the figure of a variable, "_" for an empty angle, and nothing (not even the
// separator) for an empty pair label, SAO number or notes. `pieces` writes each field's text and
// says which are there and whether the magnitudes are variable. No field is quoted: commas in the
// designation or notes go out unchanged.
template <typename At, typename Pieces>
constexpr At line(At o, const Pieces& pieces)
{
    o = put(pieces.ra_hours(o), ",");
    o = put(pieces.ra_minutes(o), ",0,");
    o = put(pieces.dec_degrees(o), ",");
    o = put(pieces.dec_minutes(o), ",0,");
    o = put(pieces.variable() ? put(o, "var") : pieces.figure(o), ",");
    o = put(pieces.name(o), "/");
    o = put(pieces.second_designation(o), ",Double/_");
    if (pieces.has_pair_label())
        o = put(pieces.pair_label(o), "=");
    o = put(pieces.separation(o), "\"_mag_");
    o = put(pieces.primary(o), "x");
    o = put(pieces.secondary(o), "_PA");
    o = pieces.has_position_angle() ? pieces.position_angle(o) : put(o, "_");
    if (pieces.has_sao())
        o = pieces.sao(put(o, "_SAO"));
    if (pieces.has_notes())
        o = pieces.notes(put(o, "_"));
    return put(o, ",-98");
}

// The longest pieces: every field at its full width (each normalised text fits its field's width,
// "var" too), the longest figure, and every piece that may be left out there.
struct Longest {
    template <typename Field>
    static constexpr Length add(Length at)
    {
        return {at.bytes + Field::width};
    }
    constexpr Length ra_hours(Length at) const { return add<field::RaHours>(at); }
    constexpr Length ra_minutes(Length at) const { return add<field::RaMinutes>(at); }
    constexpr Length dec_degrees(Length at) const { return add<field::DecDegrees>(at); }
    constexpr Length dec_minutes(Length at) const { return add<field::DecMinutes>(at); }
    constexpr bool variable() const { return false; }
    constexpr Length figure(Length at) const { return {at.bytes + max_figure}; }
    constexpr Length name(Length at) const { return add<field::Name>(at); }
    constexpr Length second_designation(Length at) const { return add<field::SecondDesignation>(at); }
    constexpr bool has_pair_label() const { return true; }
    constexpr Length pair_label(Length at) const { return add<field::PairLabel>(at); }
    constexpr Length separation(Length at) const { return add<field::Separation>(at); }
    constexpr Length primary(Length at) const { return add<field::Primary>(at); }
    constexpr Length secondary(Length at) const { return add<field::Secondary>(at); }
    constexpr bool has_position_angle() const { return true; }
    constexpr Length position_angle(Length at) const { return add<field::PositionAngle>(at); }
    constexpr bool has_sao() const { return true; }
    constexpr Length sao(Length at) const { return add<field::Sao>(at); }
    constexpr bool has_notes() const { return true; }
    constexpr Length notes(Length at) const { return add<field::Notes>(at); }
};

}  // namespace sup

// The longest output line, without its line end.
inline constexpr std::size_t max_output_line = sup::line(sup::Length{}, sup::Longest{}).bytes;
static_assert(max_figure >= sizeof("var") - 1, "the figure's room holds a variable's placeholder");

// Writes the record's output line, without its line end, to `out`, which has room for
// max_output_line bytes; returns its length.
std::size_t build_output_line(const Record& record, char* out);

// The same line as a string (for tests and tools).
void build_output_line(const Record& record, std::string& out);

}  // namespace pairfold
