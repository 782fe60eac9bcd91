// Where a catalogue line ends, in one SSE2 pass, for the line reader's common case: a line that
// stands whole in its buffer, with no line feed and no carriage return in its first 168 columns;
// and where a run of blank lines ends, which the reader skips over without reading them as lines.
// The line reader (line_reader.h) keeps the rule and takes every other line its general way.
#pragma once

#include "layout.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pairfold {

// For a line that starts at `start`, with `available` bytes of it and after it in the buffer and
// line_slack more readable after its 168 columns: its line feed when every one of its first 168
// columns is a byte above the carriage return (13), so that none is a line feed or a carriage return
// and the line stands whole where it is; nullptr otherwise, the reader's own search then telling,
// and always in a build that takes SSE2's macro away. 11 loads of 16 bytes cover columns 1 to 176,
// the 168 columns and one block of the slack after them; a line feed beyond column 176 is searched
// for as usual. Inline: the line reader takes this step for every record line.
#if defined(__SSE2__)

inline const char* whole_line_end(const char* start, std::size_t available)
{
    constexpr std::size_t scanned = 11 * 16;  // columns 1 to 176
    static_assert(scanned <= record_columns + line_slack && scanned - record_columns <= 16, "one block past the columns");
    if (available < scanned)
        return nullptr;
    // The least byte of columns 1 to 168, found block by block, tells it in one compare.
    const auto block = [&](int b) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16 * b)); };
    const __m128i last = block(10);  // columns 161 to 176
    __m128i least = _mm_min_epu8(block(0), _mm_unpacklo_epi64(last, last));  // with columns 161 to 168
    for (int b = 1; b < 10; ++b)
        least = _mm_min_epu8(least, block(b));
    const __m128i low = _mm_set1_epi8(carriage_return + 1);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(least, low), least)) != 0xFFFF)
        return nullptr;
    const int feed_bits = _mm_movemask_epi8(_mm_cmpeq_epi8(last, _mm_set1_epi8(line_feed))) >> 8;  // columns 169 to 176
    if (feed_bits != 0)
        return start + record_columns + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(feed_bits)));
    return static_cast<const char*>(std::memchr(start + scanned, line_feed, available - scanned));
}

#else  // the line reader takes every line its general way

inline const char* whole_line_end(const char*, std::size_t) { return nullptr; }

#endif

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
