// The fast path for record lines.
//
// What it takes: a record line whose tenths digit (column 28) is a digit or a blank and whose three
// number fields (primary and secondary magnitude, separation) read without failure by the plain
// path's rules (record.h). Each distinct text of a number field's raw columns is read once by those
// rules and kept in a memo of this path, with what they gave: the normalised text, the value,
// whether it was a variable form, and for a primary magnitude its figure. A line whose
// primary magnitude is blank uses the remembered columns, which is the plain path's inheritance
// rule applied to the same four bytes.
//
// What it hands back, having changed nothing: a line with another tenths digit; a line with a
// number field, or a remembered primary magnitude, that fails its rule; a line with a number text
// not seen before where its memo is full. The plain path then takes that line, so every failure,
// which of several wins, and its message are the plain path's own.
//
// Why the bytes are the same: the mask below marks exactly the bytes that are not the blank (32),
// as the plain path's blank rule does; a blank-free field is the marked bytes in order, a
// right-trimmed one ends at its last marked byte; the numbers and their texts come from the plain
// path's own rules and magnitude_tenths and write_magnitude_figure; the filter is Filter::keeps on
// the same values; and the line is written by its one description (sup::line), as the plain path's
// is. The fuzzer and the tests compare the two paths on every input.
//
// How: one SSE2 pass over the 176 bytes from column 1 (11 loads, the line's slack included) gives a
// bit per column. Pieces are copied as whole blocks of 8 to 64 bytes, and the output moves on by
// their true length: this reads up to line_slack bytes after a line's 168 columns (line_reader.h) and
// writes up to Output::slack bytes after the output line (output.h).
#include "fast_path.h"

#include "decimal.h"
#include "failure.h"
#include "sup_line.h"

#include <cstring>
#include <string_view>
#include <type_traits>

#if PAIRFOLD_FAST_PATH
#include <emmintrin.h>
#endif

namespace pairfold {

// A number field's raw columns and what the plain path's rules gave for them: one cache line.
struct alignas(64) FastPath::Known {
    std::uint64_t key = 0;  // the raw columns and a marker bit above them; 0: an empty place
    double value = 0;
    bool variable = false;
    std::uint8_t text_size = 0;
    std::uint8_t figure_size = 0;
    char text[8] = {};     // the normalised text, at most 5 bytes
    char figure[32] = {};  // a primary magnitude's figure, at most max_figure bytes
};

// An open-addressed table of 2^bits places, never emptied; a text whose neighbourhood is full is not
// kept, and its lines are handed back.
struct FastPath::Memo {
    explicit Memo(unsigned bits) : shift(64 - bits), mask((std::size_t{1} << bits) - 1), places(new Known[mask + 1]) {}

    // The place that holds `key`, or the empty one where it is to go, or nullptr.
    Known* place(std::uint64_t key)
    {
        std::uint64_t h = (key * 0x9E3779B97F4A7C15u) >> shift;  // Fibonacci hashing
        for (int probe = 0; probe < 8; ++probe, ++h) {
            Known& k = places[h & mask];
            if (k.key == key || k.key == 0)
                return &k;
        }
        return nullptr;
    }

    unsigned shift;
    std::size_t mask;
    std::unique_ptr<Known[]> places;
};

FastPath::FastPath(bool on, const MemoBits& bits)
    : on_(on && in_this_build), primaries_(new Memo(bits.primaries)), secondaries_(new Memo(bits.secondaries)),
      separations_(new Memo(bits.separations))
{
}

FastPath::~FastPath() = default;

namespace {

template <typename Field>
constexpr bool is_field = std::is_same_v<Field, field::Primary> || std::is_same_v<Field, field::Secondary> ||
                          std::is_same_v<Field, field::Separation>;

// The plain path's rule for a number field.
template <typename Field>
FieldReading read_field(std::string_view blank_free_text)
{
    if constexpr (std::is_same_v<Field, field::Primary>)
        return read_primary(blank_free_text);
    else if constexpr (std::is_same_v<Field, field::Secondary>)
        return read_secondary(blank_free_text);
    else
        return read_separation(blank_free_text);
}

// The memo key of a number field's raw columns: their bytes, and a marker bit above them so that no
// key is 0. Put together in registers from loads within the columns.
template <typename Field>
std::uint64_t key_of(const char* columns)
{
    static_assert(is_field<Field> && (Field::width == 4 || Field::width == 5), "four or five columns");
    std::uint32_t low = 0;
    std::memcpy(&low, columns, 4);
    std::uint64_t key = std::uint64_t{low} | std::uint64_t{1} << 63;
    if constexpr (Field::width == 5)
        key |= std::uint64_t{static_cast<unsigned char>(columns[4])} << 32;
    return key;
}

}  // namespace

// What the plain path gives for a number field's raw columns: from the memo, or read now and kept.
template <typename Field>
const FastPath::Known* FastPath::known(Memo& memo, const char* columns, HandBack& why)
{
    const std::uint64_t key = key_of<Field>(columns);
    Known* const k = memo.place(key);
    if (k == nullptr) {
        why = HandBack::no_room;
        return nullptr;
    }
    if (k->key == key)
        return k;
    return learn<Field>(*k, key, columns, why);
}

// A text not seen before, read by the plain path's rule and kept at its empty place `k`; nullptr
// when the rule fails. Out of line: the lines of a catalogue seldom bring one.
template <typename Field>
const FastPath::Known* FastPath::learn(Known& k, std::uint64_t key, const char* columns, HandBack& why)
{
    try {
        SmallText<Field::width> scratch;
        const FieldReading r = read_field<Field>(blank_free({columns, Field::width}, scratch));
        Known fresh;
        fresh.key = key;
        fresh.value = r.value;
        fresh.variable = r.variable;
        fresh.text_size = static_cast<std::uint8_t>(r.text.size());
        std::memcpy(fresh.text, r.text.data(), r.text.size());
        if constexpr (std::is_same_v<Field, field::Primary>) {
            const std::int64_t tenths = magnitude_tenths(r.value);
            fresh.figure_size = static_cast<std::uint8_t>(write_magnitude_figure(fresh.figure, tenths) - fresh.figure);
        }
        k = fresh;
        return &k;
    } catch (const Failure&) {
        why = HandBack::bad_number;
        return nullptr;
    }
}

#if PAIRFOLD_FAST_PATH

namespace {

// Bit c - 1 set where column c is not a blank, for columns 1 to 176.
struct Mask {
    std::uint64_t word[3];
};

Mask non_blank_columns(const char* text)
{
    static_assert(11 * 16 <= record_columns + line_slack, "the loads stay within the line and its slack");
    const __m128i blanks = _mm_set1_epi8(' ');
    const auto bits = [&](int block) {  // columns 16 * block + 1 to 16 * block + 16
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * block));
        return std::uint64_t{static_cast<std::uint16_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blanks)))};
    };
    const auto word = [&](int first_block) {
        return bits(first_block) | bits(first_block + 1) << 16 | bits(first_block + 2) << 32 | bits(first_block + 3) << 48;
    };
    return {{word(0), word(4), bits(8) | bits(9) << 16 | bits(10) << 32}};
}

// The field's bits of the mask, bit 0 for its first column.
template <typename Field>
std::uint64_t bits_of(const Mask& m)
{
    static_assert(Field::width < 64, "a field of fewer than 64 columns");
    constexpr std::size_t at = Field::first - 1;
    constexpr std::size_t word = at / 64;
    constexpr std::size_t shift = at % 64;
    std::uint64_t bits = m.word[word] >> shift;
    if constexpr (shift + Field::width > 64)
        bits |= m.word[word + 1] << (64 - shift);
    return bits & ((std::uint64_t{1} << Field::width) - 1);
}

template <std::size_t N>
char* put_block(char* out, const char* from, std::size_t length)
{
    std::memcpy(out, from, N);
    return out + length;
}

template <typename Field>
char* put_raw(char* out, const char* text)
{
    std::memcpy(out, text + Field::first - 1, Field::width);
    return out + Field::width;
}

// The field's non-blank bytes, a run of them at a time (a field has at most 16 columns).
template <typename Field>
char* put_blank_free(char* out, const char* text, std::uint64_t bits)
{
    static_assert(Field::width <= 16, "one block holds a run");
    const char* const columns = text + Field::first - 1;
    while (bits != 0) {
        const auto first = static_cast<unsigned>(__builtin_ctzll(bits));
        const auto run = static_cast<unsigned>(__builtin_ctzll(~(bits >> first)));
        out = put_block<16>(out, columns + first, run);
        bits &= bits + (std::uint64_t{1} << first);  // the run cleared
    }
    return out;
}

// The field up to its last non-blank byte, as one block of 32 or 64 bytes.
template <typename Field>
char* put_right_trimmed(char* out, const char* text, std::uint64_t bits)
{
    static_assert(Field::width <= 64, "one block holds the field");
    constexpr std::size_t block = Field::width <= 32 ? 32 : 64;
    const std::size_t length = bits == 0 ? 0 : static_cast<std::size_t>(64 - __builtin_clzll(bits));
    return put_block<block>(out, text + Field::first - 1, length);
}

// A line's pieces (sup::line), from its columns and what the memos know of its numbers.
template <typename Known>
struct LinePieces {
    const char* text;
    const Mask& mask;
    const Known& primary_known;
    const Known& secondary_known;
    const Known& separation_known;

    char* ra_hours(char* o) const { return put_raw<field::RaHours>(o, text); }
    char* ra_minutes(char* o) const { return put_raw<field::RaMinutes>(o, text); }
    char* dec_degrees(char* o) const { return put_raw<field::DecDegrees>(o, text); }
    char* dec_minutes(char* o) const { return put_raw<field::DecMinutes>(o, text); }
    bool variable() const { return primary_known.variable || secondary_known.variable; }
    char* figure(char* o) const { return put_block<24>(o, primary_known.figure, primary_known.figure_size); }
    char* name(char* o) const { return put_blank_free<field::Name>(o, text, bits_of<field::Name>(mask)); }
    char* second_designation(char* o) const
    {
        return put_right_trimmed<field::SecondDesignation>(o, text, bits_of<field::SecondDesignation>(mask));
    }
    bool has_pair_label() const { return bits_of<field::PairLabel>(mask) != 0; }
    char* pair_label(char* o) const { return put_blank_free<field::PairLabel>(o, text, bits_of<field::PairLabel>(mask)); }
    char* separation(char* o) const { return put_block<8>(o, separation_known.text, separation_known.text_size); }
    char* primary(char* o) const { return put_block<8>(o, primary_known.text, primary_known.text_size); }
    char* secondary(char* o) const { return put_block<8>(o, secondary_known.text, secondary_known.text_size); }
    bool has_position_angle() const { return bits_of<field::PositionAngle>(mask) != 0; }
    char* position_angle(char* o) const
    {
        return put_blank_free<field::PositionAngle>(o, text, bits_of<field::PositionAngle>(mask));
    }
    bool has_sao() const { return bits_of<field::Sao>(mask) != 0; }
    char* sao(char* o) const { return put_blank_free<field::Sao>(o, text, bits_of<field::Sao>(mask)); }
    bool has_notes() const { return bits_of<field::Notes>(mask) != 0; }
    char* notes(char* o) const { return put_right_trimmed<field::Notes>(o, text, bits_of<field::Notes>(mask)); }
};

}  // namespace

std::size_t FastPath::convert(const Line& line, RecordReader& records, const Filter& filter, char* const out)
{
    static_assert(Output::slack >= 64, "the longest block written past a piece");
    if (!on_)
        return handed_back;
    const char* const text = line.text;
    const char tenths_digit = line.column(field::ra_tenths_digit);
    if (tenths_digit != ' ' && static_cast<unsigned char>(tenths_digit - '0') > 9) {
        ++handed_back_[static_cast<std::size_t>(HandBack::tenths_digit)];
        return handed_back;
    }
    const Mask mask = non_blank_columns(text);
    const bool own_primary = bits_of<field::Primary>(mask) != 0;
    const char* const primary_columns =
        own_primary ? text + field::Primary::first - 1 : records.remembered_primary().data();
    HandBack why = HandBack::bad_number;
    const Known* const primary = known<field::Primary>(*primaries_, primary_columns, why);
    const Known* const secondary =
        primary == nullptr ? nullptr : known<field::Secondary>(*secondaries_, text + field::Secondary::first - 1, why);
    const Known* const separation =
        secondary == nullptr ? nullptr : known<field::Separation>(*separations_, text + field::Separation::first - 1, why);
    if (separation == nullptr) {
        ++handed_back_[static_cast<std::size_t>(why)];
        return handed_back;
    }
    ++taken_;
    if (own_primary)
        records.remember_primary(primary_columns);
    if (!filter.keeps(separation->value, primary->value, secondary->value))
        return 0;

    const LinePieces<Known> pieces{text, mask, *primary, *secondary, *separation};
    char* o = sup::line(out, pieces);
    *o++ = '\r';
    *o++ = '\n';
    return static_cast<std::size_t>(o - out);
}

#else  // the plain path takes every line, and the line reader its general way

std::size_t FastPath::convert(const Line&, RecordReader&, const Filter&, char*) { return handed_back; }

#endif

}  // namespace pairfold
