// The passes over blank lines (line_end.h), 16 bytes at a time where SSE2 is there.
#include "line_end.h"

#include "layout.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pairfold {

const char* past_blanks(const char* start, const char* end)
{
    const char* p = start;
#if defined(__SSE2__)
    const __m128i blanks = _mm_set1_epi8(' ');
    const __m128i returns = _mm_set1_epi8(carriage_return);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, blanks), _mm_cmpeq_epi8(bytes, returns))) != 0xFFFF)
            break;  // the loop below finds the byte that is neither
    }
#endif
    while (p != end && (*p == ' ' || *p == carriage_return))
        ++p;
    return p;
}

const char* after_blank_lines(const char* start, const char* end, long& lines)
{
    const char* after = start;  // after the run's last line feed so far
    const char* p = start;
#if defined(__SSE2__)
    const __m128i blanks = _mm_set1_epi8(' ');
    const __m128i returns = _mm_set1_epi8(carriage_return);
    const __m128i feeds = _mm_set1_epi8(line_feed);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto feed_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)));
        const auto run_bits = feed_bits | static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                                              _mm_cmpeq_epi8(bytes, blanks), _mm_cmpeq_epi8(bytes, returns))));
        if (run_bits != 0xFFFF)
            break;  // the run ends in this block: the loop below takes it byte by byte
        if (feed_bits != 0) {
            lines += __builtin_popcount(feed_bits);
            after = p + 32 - __builtin_clz(feed_bits);  // after the block's last line feed
        }
    }
#endif
    for (; p != end && blank_line_byte(*p); ++p) {
        if (*p == line_feed) {
            ++lines;
            after = p + 1;
        }
    }
    return after;
}

}  // namespace pairfold
