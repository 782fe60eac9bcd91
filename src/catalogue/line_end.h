// The passes over a catalogue line's bytes that the line reader and the fast path share, each one
// SSE2 pass: where a line ends, for the line reader's common case (a line that stands whole in its
// buffer, with no line feed and no carriage return in its first 168 columns), and in the same loads
// which of its columns are not blanks, for the fast path; and where a run of blank lines ends, which
// the reader skips over without reading them as lines. The line reader (line_reader.h) keeps the
// rule and takes every other line its general way.
#pragma once

#include "layout.h"

#include <cstddef>
#include <cstdint>

namespace pairfold {

// Bit c - 1 set where column c of a line is not a blank (32), for columns 1 to 176: the 168 columns
// and one block of 16 bytes after them.
struct ColumnMask {
    std::uint64_t word[3] = {};
};

// The mask of the 176 bytes from `text`, all of which must be readable.
ColumnMask non_blank_columns(const char* text);

// For a line that starts at `start`, with `available` bytes of it and after it in the buffer and
// line_slack more readable after its 168 columns: its line feed when none of its first 168 columns
// is a line feed or a carriage return (the line stands whole where it is), and then its columns'
// mask in `non_blank`; nullptr otherwise, and always in a build that takes SSE2's macro away.
const char* whole_line_end(const char* start, std::size_t available, ColumnMask& non_blank);

// The bytes that blank lines are made of: blanks, carriage returns and line feeds.
inline bool blank_line_byte(char c) { return c == ' ' || c == carriage_return || c == line_feed; }

// The first byte from `start` on (up to `end`) that is neither a blank nor a carriage return, or
// `end`: how far the rest of a line is blank. 16 bytes at a time where SSE2 is there.
const char* past_blanks(const char* start, const char* end);

// Where the blank lines that start at `start` end: after the last line feed of the run of blanks,
// carriage returns and line feeds from `start` on (up to `end`), every line before it being empty
// or all blank; `start` when the run holds no line feed. Adds the run's line feeds to `lines`.
// One pass over the run, 16 bytes at a time where SSE2 is there.
const char* after_blank_lines(const char* start, const char* end, long& lines);

}  // namespace pairfold
