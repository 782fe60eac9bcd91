#include "record.h"

#include "decimal.h"
#include "failure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace pairfold {

namespace {

// Bit i set where byte i of a word is not a blank. A blank becomes a zero byte, each byte that is
// not zero gets its top bit (adding 0x7F to its low seven bits carries into it), and the
// multiplication gathers the eight top bits into the top byte, bit i from byte i.
constexpr std::uint64_t blanks = 0x2020202020202020u;

std::uint64_t non_blank_bytes(std::uint64_t word)
{
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Fu;
    constexpr std::uint64_t top_bits = 0x8080808080808080u;
    const std::uint64_t x = word ^ blanks;
    const std::uint64_t marks = (((x & low_bits) + low_bits) | x) & top_bits;
    return ((marks >> 7) * 0x0102040810204080u) >> 56;
}

// N (1 to 8) bytes as a word, the rest of it blanks. Two loads that may overlap, so that the word
// is put together in registers (a short copy over a word in memory stalls the load after it).
template <std::size_t N>
std::uint64_t word_of(const char* bytes)
{
    static_assert(N >= 1 && N <= 8, "one word");
    if constexpr (N == 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        return word;
    } else {
        using Half = std::conditional_t<(N >= 4), std::uint32_t, std::conditional_t<(N >= 2), std::uint16_t, std::uint8_t>>;
        Half low = 0;
        Half high = 0;
        std::memcpy(&low, bytes, sizeof low);
        std::memcpy(&high, bytes + N - sizeof high, sizeof high);
        const std::uint64_t word = std::uint64_t{low} | (std::uint64_t{high} << (8 * (N - sizeof high)));
        return word | (blanks << (8 * N));
    }
}

template <typename Field, std::size_t... Word>
std::uint64_t non_blank_columns(const char* columns, std::index_sequence<Word...>)
{
    return (... | (non_blank_bytes(word_of<std::min<std::size_t>(8, Field::width - 8 * Word)>(columns + 8 * Word))
                   << (8 * Word)));
}

// Bit i set where column i of a field (of at most 64 columns) is not a blank, eight columns at a
// time; no branch depends on the text.
template <typename Field>
std::uint64_t non_blank_columns(const Line& line)
{
    static_assert(Field::width <= 64, "a field of at most 64 columns");
    return non_blank_columns<Field>(line.text + Field::first - 1, std::make_index_sequence<(Field::width + 7) / 8>());
}

// The characters of a field with every blank removed wherever it stands. Mostly a field holds no
// blank between its first and last characters, and the result is read where it stands in the line;
// otherwise its characters are gathered into `scratch`.
template <typename Field>
std::string_view blank_free(const Line& line, SmallText<Field::width>& scratch)
{
    const std::uint64_t map = non_blank_columns<Field>(line);
    if (map == 0)
        return {};
    const auto first = static_cast<std::size_t>(__builtin_ctzll(map));
    const auto last = static_cast<std::size_t>(63 - __builtin_clzll(map));
    const char* const begin = line.text + Field::first - 1;
    const std::uint64_t run = map >> first;
    if ((run & (run + 1)) == 0)  // the characters from first to last are one run: no blank inside
        return {begin + first, last - first + 1};
    scratch.gather_non_blanks(begin + first, begin + last + 1);
    return scratch.view();
}

// The characters of a field up to and including its last one that is not a blank.
template <typename Field>
std::string_view right_trimmed(const Line& line)
{
    const std::uint64_t map = non_blank_columns<Field>(line);
    const std::size_t n = map == 0 ? 0 : static_cast<std::size_t>(64 - __builtin_clzll(map));
    return {line.text + Field::first - 1, n};
}

bool is_variable_form(std::string_view s)
{
    if (s.empty() || (s[0] != 'v' && s[0] != 'V'))
        return false;  // the quick answer for every magnitude that is a number
    return s == "var." || s == "Var." || s == "VAR." || s == "var" || s == "Var" || s == "VAR";
}

constexpr double variable_or_blank_magnitude = 15;

}  // namespace

const Record& RecordReader::take_apart(const Line& line)
{
    Record& r = record_;
    r.variable = false;

    // 1. Primary magnitude: a blank field takes the remembered text, which is kept before the
    //    variable-form and "2v" rules change it.
    r.primary_text = blank_free<field::Primary>(line, primary_);
    if (r.primary_text.empty())
        r.primary_text = remembered_primary_.view();
    else
        remembered_primary_.assign(r.primary_text);
    if (is_variable_form(r.primary_text)) {
        r.primary_text = "var";
        r.variable = true;
    } else if (r.primary_text == "2v") {
        r.primary_text = "2";
    }
    const bool primary_is_number = r.primary_text != "var" && r.primary_text != "_";
    const std::uint64_t primary_key = primary_is_number ? NumberMemo::key_of(r.primary_text) : 0;
    NumberMemo::Entry* const known = primaries_.place(primary_key);
    const bool primary_known = known != nullptr && known->key == primary_key;
    r.primary_value = !primary_is_number ? variable_or_blank_magnitude
                      : primary_known    ? known->value
                                         : read_number(r.primary_text, TextOrigin::Catalogue);

    // 2. Secondary magnitude (no "2v" rule here); its value is read now, which is also its check.
    r.secondary_text = blank_free<field::Secondary>(line, secondary_);
    if (r.secondary_text.empty())
        r.secondary_text = "_";
    if (is_variable_form(r.secondary_text)) {
        r.secondary_text = "var";
        r.variable = true;
    }
    r.secondary_value = r.secondary_text == "_" || r.secondary_text == "var" ? variable_or_blank_magnitude
                                                                             : number(secondaries_, r.secondary_text);

    // 3. The primary magnitude in tenths, for every record, also when the figure will be "var". A
    //    known text was counted before, without failure; a new one is kept once it has been.
    r.primary_tenths = primary_known ? known->tenths : magnitude_tenths(r.primary_value);
    if (known != nullptr && !primary_known)
        *known = {primary_key, r.primary_value, r.primary_tenths};

    // 4. The tenths digit of the right-ascension minutes must be a digit or a blank.
    const char tenths_digit = line.column(field::ra_tenths_digit);
    if (tenths_digit != ' ' && (tenths_digit < '0' || tenths_digit > '9'))
        throw Failure::not_integer(std::string(1, tenths_digit), TextOrigin::Catalogue);

    // 5. Designations and separation.
    r.name = blank_free<field::Name>(line, name_);
    r.second_designation = right_trimmed<field::SecondDesignation>(line);
    r.pair_label = blank_free<field::PairLabel>(line, pair_label_);
    r.separation_text = blank_free<field::Separation>(line, separation_);
    if (r.separation_text.empty())
        r.separation_text = "_";
    r.separation_value = r.separation_text == "_" ? 0.0 : number(separations_, r.separation_text);

    // 6. The rest cannot fail.
    r.position_angle = blank_free<field::PositionAngle>(line, position_angle_);
    if (r.position_angle.empty())
        r.position_angle = "_";
    r.sao = blank_free<field::Sao>(line, sao_);
    r.notes = right_trimmed<field::Notes>(line);

    r.ra_hours = line.columns_of<field::RaHours>();
    r.ra_minutes = line.columns_of<field::RaMinutes>();
    r.dec_degrees = line.columns_of<field::DecDegrees>();
    r.dec_minutes = line.columns_of<field::DecMinutes>();
    return r;
}

// A number field's value, read once per distinct text.
double RecordReader::number(NumberMemo& memo, std::string_view text)
{
    const std::uint64_t key = NumberMemo::key_of(text);
    NumberMemo::Entry* const known = memo.place(key);
    if (known != nullptr && known->key == key)
        return known->value;
    const double value = read_number(text, TextOrigin::Catalogue);
    if (known != nullptr)
        *known = {key, value, 0};
    return value;
}

}  // namespace pairfold
