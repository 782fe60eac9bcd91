#include "record.h"

#include "decimal.h"
#include "failure.h"
#include "output_line.h"

#include <string>

namespace pairfold {

namespace {

// The characters of a column range with every blank removed wherever it stands.
template <std::size_t N>
void take_blank_free(const Line& line, std::size_t first, SmallText<N>& into)
{
    char kept[N];
    std::size_t n = 0;
    for (const char c : line.columns_of(first, first + N - 1)) {
        if (c != ' ')
            kept[n++] = c;
    }
    into.assign({kept, n});
}

// The characters of a column range up to and including its last one that is not a blank.
std::string_view right_trimmed(std::string_view field)
{
    const std::size_t last = field.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : field.substr(0, last + 1);
}

bool is_variable_form(std::string_view s)
{
    return s == "var." || s == "Var." || s == "VAR." || s == "var" || s == "Var" || s == "VAR";
}

double read_field(std::string_view text)
{
    double value = 0;
    switch (read_decimal(text, value)) {
    case DecimalStatus::Ok:
        return value;
    case DecimalStatus::Overflow:
        throw Failure::overflow();
    case DecimalStatus::Invalid:
        break;
    }
    throw Failure::not_float(std::string(text), TextOrigin::Catalogue);
}

constexpr double variable_or_blank_magnitude = 15;

}  // namespace

const Record& RecordReader::take_apart(const Line& line)
{
    Record& r = record_;
    r.variable = false;

    // 1. Primary magnitude: a blank field takes the remembered text, which is kept before the
    //    variable-form and "2v" rules change it.
    take_blank_free(line, 69, primary_);
    if (primary_.empty())
        primary_ = remembered_primary_;
    else
        remembered_primary_ = primary_;
    r.primary_text = primary_.view();
    if (is_variable_form(r.primary_text)) {
        r.primary_text = "var";
        r.variable = true;
    } else if (r.primary_text == "2v") {
        r.primary_text = "2";
    }
    r.primary_value = r.primary_text == "var" || r.primary_text == "_" ? variable_or_blank_magnitude
                                                                       : read_field(r.primary_text);

    // 2. Secondary magnitude (no "2v" rule here); its value is read now, which is also its check.
    take_blank_free(line, 74, secondary_);
    r.secondary_text = secondary_.empty() ? std::string_view("_") : secondary_.view();
    if (is_variable_form(r.secondary_text)) {
        r.secondary_text = "var";
        r.variable = true;
    }
    r.secondary_value = r.secondary_text == "_" || r.secondary_text == "var" ? variable_or_blank_magnitude
                                                                             : read_field(r.secondary_text);

    // 3. The primary magnitude in tenths, for every record, also when the figure will be "var".
    r.primary_tenths = magnitude_tenths(r.primary_value);

    // 4. The tenths digit of the right-ascension minutes must be a digit or a blank.
    const char tenths_digit = line.column(28);
    if (tenths_digit != ' ' && (tenths_digit < '0' || tenths_digit > '9'))
        throw Failure::not_integer(std::string(1, tenths_digit), TextOrigin::Catalogue);

    // 5. Designations and separation.
    take_blank_free(line, 6, name_);
    r.name = name_.view();
    r.second_designation = right_trimmed(line.columns_of(42, 67));
    take_blank_free(line, 37, pair_label_);
    r.pair_label = pair_label_.view();
    take_blank_free(line, 79, separation_);
    r.separation_text = separation_.empty() ? std::string_view("_") : separation_.view();
    r.separation_value = r.separation_text == "_" ? 0.0 : read_field(r.separation_text);

    // 6. The rest cannot fail.
    take_blank_free(line, 85, position_angle_);
    r.position_angle = position_angle_.empty() ? std::string_view("_") : position_angle_.view();
    take_blank_free(line, 163, sao_);
    r.sao = sao_.view();
    r.notes = right_trimmed(line.columns_of(89, 149));

    r.ra_hours = line.columns_of(22, 23);
    r.ra_minutes = line.columns_of(25, 28);
    r.dec_degrees = line.columns_of(30, 32);
    r.dec_minutes = line.columns_of(34, 35);
    return r;
}

}  // namespace pairfold
