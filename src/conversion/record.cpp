#include "record.h"

#include "decimal.h"
#include "failure.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace pairfold {

namespace {

// The characters of a field with every blank removed wherever it stands. Mostly a field holds no
// blank between its first and last characters, and the result is read where it stands in the line;
// otherwise its characters are gathered into `scratch`.
template <typename Field>
std::string_view blank_free(const Line& line, SmallText<Field::width>& scratch)
{
    const std::string_view columns = line.columns_of<Field>();
    const char* begin = columns.data();
    const char* end = begin + columns.size();
    while (begin != end && *begin == ' ')
        ++begin;
    while (end != begin && end[-1] == ' ')
        --end;
    for (const char* p = begin; p != end; ++p) {
        if (*p == ' ') {
            scratch.gather_non_blanks(begin, end);
            return scratch.view();
        }
    }
    return {begin, static_cast<std::size_t>(end - begin)};
}

// The characters of a field up to and including its last one that is not a blank.
template <typename Field>
std::string_view right_trimmed(const Line& line)
{
    const std::string_view field = line.columns_of<Field>();
    // Eight blanks at a time first: a field is often blank or mostly so.
    constexpr std::uint64_t eight_blanks = 0x2020202020202020;
    std::size_t n = field.size();
    for (std::uint64_t word = 0; n >= 8; n -= 8) {
        std::memcpy(&word, field.data() + n - 8, 8);
        if (word != eight_blanks)
            break;
    }
    while (n != 0 && field[n - 1] == ' ')
        --n;
    return field.substr(0, n);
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
    r.primary_value = r.primary_text == "var" || r.primary_text == "_" ? variable_or_blank_magnitude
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
                                                                             : read_number(r.secondary_text, TextOrigin::Catalogue);

    // 3. The primary magnitude in tenths, for every record, also when the figure will be "var".
    r.primary_tenths = magnitude_tenths(r.primary_value);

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
    r.separation_value = r.separation_text == "_" ? 0.0 : read_number(r.separation_text, TextOrigin::Catalogue);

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

}  // namespace pairfold
