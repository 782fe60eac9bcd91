// The passes of line_end.h. The line-end pass: 11 loads of 16 bytes cover columns 1 to 176, the 168
// columns and one block of the slack after them, and give the columns' mask from the same loads; the
// line feed beyond column 176 is searched for as usual.
#include "line_end.h"

#include "layout.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pairfold {

#if defined(__SSE2__)

namespace {

// 16 columns' bits from one block's compares, and the 176 columns' from 11 blocks.
std::uint64_t non_blank_bits(__m128i bytes)
{
    return std::uint64_t{static_cast<std::uint16_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))))};
}

ColumnMask mask_of(const std::uint64_t (&bits)[11])
{
    ColumnMask m;
    m.word[0] = bits[0] | bits[1] << 16 | bits[2] << 32 | bits[3] << 48;
    m.word[1] = bits[4] | bits[5] << 16 | bits[6] << 32 | bits[7] << 48;
    m.word[2] = bits[8] | bits[9] << 16 | bits[10] << 32;
    return m;
}

__m128i block_at(const char* text, int block) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * block)); }

}  // namespace

ColumnMask non_blank_columns(const char* text)
{
    static_assert(11 * 16 <= record_columns + line_slack, "the loads stay within the line and its slack");
    std::uint64_t bits[11];
    for (int block = 0; block < 11; ++block)
        bits[block] = non_blank_bits(block_at(text, block));
    return mask_of(bits);
}

const char* whole_line_end(const char* start, std::size_t available, ColumnMask& non_blank)
{
    constexpr std::size_t scanned = 11 * 16;  // columns 1 to 176
    static_assert(scanned <= record_columns + line_slack && scanned - record_columns <= 16, "one block past the columns");
    if (available < scanned)
        return nullptr;
    const __m128i feeds = _mm_set1_epi8(line_feed);
    const __m128i returns = _mm_set1_epi8(carriage_return);
    std::uint64_t bits[11];
    int any = 0;  // line feeds and carriage returns in columns 1 to 160
    for (int block = 0; block < 10; ++block) {
        const __m128i bytes = block_at(start, block);
        any |= _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, feeds), _mm_cmpeq_epi8(bytes, returns)));
        bits[block] = non_blank_bits(bytes);
    }
    const __m128i last = block_at(start, 10);  // columns 161 to 176
    const int feed_bits = _mm_movemask_epi8(_mm_cmpeq_epi8(last, feeds));
    const int return_bits = _mm_movemask_epi8(_mm_cmpeq_epi8(last, returns));
    if (any != 0 || ((feed_bits | return_bits) & 0xFF) != 0)
        return nullptr;
    bits[10] = non_blank_bits(last);
    non_blank = mask_of(bits);
    if (feed_bits != 0)  // in columns 169 to 176
        return start + 160 + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(feed_bits)));
    return static_cast<const char*>(std::memchr(start + scanned, line_feed, available - scanned));
}

#else  // the line reader takes every line its general way, and the fast path is not built

ColumnMask non_blank_columns(const char* text)
{
    ColumnMask m;
    for (std::size_t c = 0; c < 11 * 16; ++c) {
        if (text[c] != ' ')
            m.word[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    return m;
}

const char* whole_line_end(const char*, std::size_t, ColumnMask&) { return nullptr; }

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
