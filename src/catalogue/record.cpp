#include "record.h"

#include "decimal.h"
#include "failure.h"

#include <string>

namespace pairfold {

namespace {

template <typename Field>
std::string_view blank_free(const Line& line, SmallText<Field::width>& scratch)
{
    return blank_free(line.columns_of<Field>(), scratch);
}

// The characters of a field up to and including its last one that is not a blank.
template <typename Field>
std::string_view right_trimmed(const Line& line)
{
    const std::string_view columns = line.columns_of<Field>();
    return columns.substr(0, columns.find_last_not_of(' ') + 1);  // npos + 1 is 0
}

bool is_variable_form(std::string_view s)
{
    return s == "var." || s == "Var." || s == "VAR." || s == "var" || s == "Var" || s == "VAR";
}

// A magnitude's value: "var" and "_" stand for 15, any other text is read as a number.
double magnitude_value(std::string_view text)
{
    return text == "var" || text == "_" ? 15.0 : read_number(text, TextOrigin::Catalogue);
}

}  // namespace

FieldReading read_primary(std::string_view text)
{
    FieldReading r;
    r.text = text;
    if (is_variable_form(text)) {
        r.text = "var";
        r.variable = true;
    } else if (text == "2v") {
        r.text = "2";
    }
    r.value = magnitude_value(r.text);
    return r;
}

FieldReading read_secondary(std::string_view text)
{
    FieldReading r;
    r.text = text.empty() ? "_" : text;
    if (is_variable_form(r.text)) {
        r.text = "var";
        r.variable = true;
    }
    r.value = magnitude_value(r.text);
    return r;
}

FieldReading read_separation(std::string_view text)
{
    FieldReading r;
    r.text = text.empty() ? "_" : text;
    r.value = r.text == "_" ? 0.0 : read_number(r.text, TextOrigin::Catalogue);
    return r;
}

const Record& RecordReader::take_apart(const Line& line)
{
    Record& r = record_;

    // 1. Primary magnitude: a blank field takes the remembered columns, which are kept as they stand,
    //    before the variable-form and "2v" rules change the text.
    std::string_view primary = blank_free<field::Primary>(line, primary_);
    if (primary.empty())
        primary = blank_free(remembered_primary(), primary_);
    else
        remember_primary(line.text + field::Primary::first - 1);
    const FieldReading first = read_primary(primary);
    r.primary_text = first.text;
    r.primary_value = first.value;

    // 2. Secondary magnitude; its value is read now, which is also its check.
    const FieldReading second = read_secondary(blank_free<field::Secondary>(line, secondary_));
    r.secondary_text = second.text;
    r.secondary_value = second.value;
    r.variable = first.variable || second.variable;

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
    const FieldReading separation = read_separation(blank_free<field::Separation>(line, separation_));
    r.separation_text = separation.text;
    r.separation_value = separation.value;

    // 6. The rest cannot fail.
    r.position_angle = blank_free<field::PositionAngle>(line, position_angle_);
    r.sao = blank_free<field::Sao>(line, sao_);
    r.notes = right_trimmed<field::Notes>(line);

    r.ra_hours = line.columns_of<field::RaHours>();
    r.ra_minutes = line.columns_of<field::RaMinutes>();
    r.dec_degrees = line.columns_of<field::DecDegrees>();
    r.dec_minutes = line.columns_of<field::DecMinutes>();
    return r;
}

}  // namespace pairfold
