// The catalogue's record layout: where each field stands, in columns counted from 1. This table is the
// one source for where a field is read and for how much room its text and the output line take.
#pragma once

#include <cstddef>

namespace pairfold {

// A record line spans 168 columns; nothing after them is read, so a line keeps only these.
inline constexpr std::size_t record_columns = 168;

// The bytes that shape a catalogue's lines: the line end, a carriage return before it (a line's
// blank), and the end-of-file mark, after which nothing is read.
inline constexpr char line_feed = '\n';
inline constexpr char carriage_return = '\r';
inline constexpr char end_of_file_mark = 26;

// Bytes that may be read past a line's 168 columns: the fast path (fast_path.h) and the line-end
// pass (line_end.h) read whole blocks and use only the columns within. Every place a line's text
// can stand has this room after it.
inline constexpr std::size_t line_slack = 32;

template <std::size_t First, std::size_t Last>
struct Columns {
    static_assert(1 <= First && First <= Last && Last <= record_columns,
                  "a field lies within the kept columns of a line");
    static constexpr std::size_t first = First;
    static constexpr std::size_t last = Last;
    static constexpr std::size_t width = Last - First + 1;
};

namespace field {
using Name = Columns<6, 20>;                // blank-free
using RaHours = Columns<22, 23>;            // raw
using RaMinutes = Columns<25, 28>;          // raw; column 28 holds the tenths digit
using DecDegrees = Columns<30, 32>;         // raw: sign and two digits
using DecMinutes = Columns<34, 35>;         // raw
using PairLabel = Columns<37, 40>;          // blank-free
using SecondDesignation = Columns<42, 67>;  // right-trimmed
using Primary = Columns<69, 72>;            // blank-free, then normalised
using Secondary = Columns<74, 77>;          // blank-free, then normalised
using Separation = Columns<79, 83>;         // blank-free
using PositionAngle = Columns<85, 87>;      // blank-free
using Notes = Columns<89, 149>;             // right-trimmed
using Sao = Columns<163, 168>;              // blank-free
inline constexpr std::size_t ra_tenths_digit = RaMinutes::last;
}  // namespace field

}  // namespace pairfold
