// Where a catalogue line ends, in one SSE2 pass, for the line reader's common case: a line that
// stands whole in its buffer, with no line feed and no carriage return in its first 168 columns;
// and where a run of blank lines ends, which the reader skips over without reading them as lines.
// The line reader (line_reader.h) keeps the rule and takes every other line its general way.
#pragma once

#include "layout.h"

#include <cstddef>

namespace pairfold {

// For a line that starts at `start`, with `available` bytes of it and after it in the buffer and
// line_slack more readable after its 168 columns: its line feed when none of its first 168 columns
// is a line feed or a carriage return (the line stands whole where it is); nullptr otherwise, and
// always in a build that takes SSE2's macro away.
const char* whole_line_end(const char* start, std::size_t available);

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
