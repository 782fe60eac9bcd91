// The line-end pass (line_end.h): 11 loads of 16 bytes cover columns 1 to 176, the 168 columns and
// one block of the slack after them; the line feed beyond column 176 is searched for as usual.
#include "line_end.h"

#include "layout.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pairfold {

#if defined(__SSE2__)

const char* whole_line_end(const char* start, std::size_t available)
{
    constexpr std::size_t scanned = 11 * 16;  // columns 1 to 176
    static_assert(scanned <= record_columns + line_slack && scanned - record_columns <= 16, "one block past the columns");
    if (available < scanned)
        return nullptr;
    const __m128i feeds = _mm_set1_epi8(line_feed);
    const __m128i returns = _mm_set1_epi8(carriage_return);
    const auto ends = [&](int block) {  // line feeds and carriage returns in columns 16 * block + 1 on
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16 * block));
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, feeds), _mm_cmpeq_epi8(bytes, returns)));
    };
    int any = 0;
    for (int block = 0; block < 10; ++block)
        any |= ends(block);
    const int last = ends(10);  // columns 161 to 176
    if (any != 0 || (last & 0xFF) != 0)
        return nullptr;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 160));
    const int feed_bits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)) >> 8;  // columns 169 to 176
    if (feed_bits != 0)
        return start + record_columns + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(feed_bits)));
    return static_cast<const char*>(std::memchr(start + scanned, line_feed, available - scanned));
}

#else  // the line reader takes every line its general way

const char* whole_line_end(const char*, std::size_t) { return nullptr; }

#endif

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
