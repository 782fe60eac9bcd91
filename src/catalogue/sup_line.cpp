#include "sup_line.h"

#include "failure.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

namespace pairfold {

namespace {
constexpr double tenth = 0.1;  // F: the double nearest 0.1, slightly above it
constexpr std::int64_t plain_limit = 1'000'000'000'000'000;  // 10^15

// Appends bytes at `p`, returning the new end. Most pieces are a few bytes long, where a call to
// memcpy costs more than the copy: up to 16 bytes are copied as two overlapping words (of 8, 4 or 1
// bytes) that stay within the piece; constant pieces are copied with their size known.
template <typename Word>  // for sizeof(Word) <= n <= 2 * sizeof(Word)
void copy_as_two_words(char* to, const char* from, std::size_t n)
{
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

char* put(char* p, std::string_view s)
{
    const char* from = s.data();
    const std::size_t n = s.size();
    if (n > 16) {
        std::memcpy(p, from, n);
    } else if (n >= 8) {
        copy_as_two_words<std::uint64_t>(p, from, n);
    } else if (n >= 4) {
        copy_as_two_words<std::uint32_t>(p, from, n);
    } else if (n != 0) {
        p[0] = from[0];
        p[n / 2] = from[n / 2];
        p[n - 1] = from[n - 1];
    }
    return p + n;
}
// A raw field, which always has its field's width.
template <typename Field>
char* put_raw(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), Field::width);
    return p + Field::width;
}
}  // namespace

char* write_magnitude_figure(char* out, std::int64_t tenths)
{
    if (tenths > -plain_limit && tenths < plain_limit)
        return std::to_chars(out, out + max_figure, tenths).ptr;

    // The figure is n * F * 10 with 15 significant digits. Below 10^15 that product lies within 0.06
    // of n (F * 10 exceeds 1 by 5.6E-17), so it prints as n, which the branch above writes. From 10^15
    // up, a unit of the 15th digit is 10 or more and the product, computed in extended (each step
    // rounded to 64 bits), is rounded as it stands: n = 1000000000000005 lies halfway between two
    // 15-digit figures, and its product 1000000000000005.0555... gives 1.00000000000001E15.
    char digits[40];
    const long double product = static_cast<long double>(tenths) * static_cast<long double>(tenth) * 10.0L;
    const auto end = std::to_chars(digits, digits + sizeof digits, product, std::chars_format::scientific, 14).ptr;
    const std::string_view text(digits, static_cast<std::size_t>(end - digits));  // like "1.00000000000000e+18"
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    mantissa = mantissa.substr(0, mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.')
        mantissa.remove_suffix(1);
    std::string_view exponent = text.substr(e + 1);  // "+15" to "+18": |n| is below 2^63
    while (exponent.front() == '+' || exponent.front() == '0')
        exponent.remove_prefix(1);
    out = put(out, mantissa);
    *out++ = 'E';
    return put(out, exponent);
}

void append_magnitude_figure(std::string& out, std::int64_t tenths)
{
    char figure[max_figure];
    out.append(figure, write_magnitude_figure(figure, tenths));
}

namespace {

// A Record's pieces of the line (sup::line): its texts as the plain path's rules made them.
struct RecordPieces {
    const Record& r;

    char* ra_hours(char* p) const { return put_raw<field::RaHours>(p, r.ra_hours); }
    char* ra_minutes(char* p) const { return put_raw<field::RaMinutes>(p, r.ra_minutes); }
    char* dec_degrees(char* p) const { return put_raw<field::DecDegrees>(p, r.dec_degrees); }
    char* dec_minutes(char* p) const { return put_raw<field::DecMinutes>(p, r.dec_minutes); }
    bool variable() const { return r.variable; }
    char* figure(char* p) const { return write_magnitude_figure(p, r.primary_tenths); }
    char* name(char* p) const { return put(p, r.name); }
    char* second_designation(char* p) const { return put(p, r.second_designation); }
    bool has_pair_label() const { return !r.pair_label.empty(); }
    char* pair_label(char* p) const { return put(p, r.pair_label); }
    char* separation(char* p) const { return put(p, r.separation_text); }
    char* primary(char* p) const { return put(p, r.primary_text); }
    char* secondary(char* p) const { return put(p, r.secondary_text); }
    bool has_position_angle() const { return !r.position_angle.empty(); }
    char* position_angle(char* p) const { return put(p, r.position_angle); }
    bool has_sao() const { return !r.sao.empty(); }
    char* sao(char* p) const { return put(p, r.sao); }
    bool has_notes() const { return !r.notes.empty(); }
    char* notes(char* p) const { return put(p, r.notes); }
};

}  // namespace

std::size_t build_output_line(const Record& r, char* const out)
{
    return static_cast<std::size_t>(sup::line(out, RecordPieces{r}) - out);
}

void build_output_line(const Record& record, std::string& out)
{
    char line[max_output_line];
    out.assign(line, build_output_line(record, line));
}

}  // namespace pairfold
