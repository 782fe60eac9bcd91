// Where a catalogue line ends, in one SSE2 pass, for the line reader's common case: a line that
// stands whole in its buffer, with no line feed and no carriage return in its first 168 columns.
// The line reader (line_reader.h) keeps the rule and takes every other line its general way.
#pragma once

#include <cstddef>

namespace pairfold {

// For a line that starts at `start`, with `available` bytes of it and after it in the buffer and
// line_slack more readable after its 168 columns: its line feed when none of its first 168 columns
// is a line feed or a carriage return (the line stands whole where it is); nullptr otherwise, and
// always in a build that takes SSE2's macro away.
const char* whole_line_end(const char* start, std::size_t available);

}  // namespace pairfold
