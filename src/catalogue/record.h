// Taking a catalogue record apart: its fixed-column fields, their normalisation and its numbers.
#pragma once

#include "layout.h"
#include "line_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pairfold {

// A small text of at most N bytes, stored in place (no allocation per field).
template <std::size_t N>
class SmallText {
public:
    // The bytes from first to last that are not blanks.
    void gather_non_blanks(const char* first, const char* last)
    {
        size_ = 0;
        for (; first != last && size_ < N; ++first) {
            bytes_[size_] = *first;
            size_ += *first != ' ' ? 1 : 0;
        }
    }
    std::string_view view() const { return {bytes_, size_}; }
    bool empty() const { return size_ == 0; }

private:
    char bytes_[N] = {};
    std::size_t size_ = 0;
};

// The characters of a field's columns with every blank removed wherever it stands. A text that holds
// no blank between its first and last characters is read where it stands; otherwise its characters
// are gathered into `scratch`.
template <std::size_t N>
std::string_view blank_free(std::string_view columns, SmallText<N>& scratch)
{
    const std::size_t first = columns.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = columns.find_last_not_of(' ');
    const std::string_view text = columns.substr(first, last - first + 1);
    if (text.find(' ') == std::string_view::npos)
        return text;
    scratch.gather_non_blanks(text.data(), text.data() + text.size());
    return scratch.view();
}

// The normalised record. Its texts point into the line and into the RecordReader that made it, and
// stay valid while both do: until that reader takes the next line apart, and until the line's text
// changes (see Line).
struct Record {
    // Position fields, raw: exactly as they stand, blanks included.
    std::string_view ra_hours;
    std::string_view ra_minutes;   // the last column is the tenths digit
    std::string_view dec_degrees;  // sign and two digits
    std::string_view dec_minutes;

    std::string_view name;                // blank-free
    std::string_view pair_label;          // blank-free
    std::string_view second_designation;  // right-trimmed
    std::string_view primary_text;        // blank-free, normalised
    std::string_view secondary_text;      // blank-free, normalised ("_" when blank)
    std::string_view separation_text;     // blank-free ("_" when blank)
    std::string_view position_angle;      // blank-free
    std::string_view notes;               // right-trimmed
    std::string_view sao;                 // blank-free

    bool variable = false;  // either magnitude was a variable form
    double primary_value = 0;
    double secondary_value = 0;
    double separation_value = 0;
    std::int64_t primary_tenths = 0;  // the primary magnitude value counted in tenths
};

// A number field's blank-free text read by its rules: the text it becomes, its value, and whether it
// was a variable form. `text` is a constant or points into the text read.
struct FieldReading {
    std::string_view text;
    double value = 0;
    bool variable = false;
};

// The rules of the three number fields, each throwing Failure for a text that is not a number (the
// fast path, fast_path.h, keeps what they give):
// - the primary magnitude: a variable form ("var", "var.", "Var", "Var.", "VAR", "VAR.") becomes
//   "var", and "2v" becomes "2"; "var" and "_" stand for 15, anything else is read as a number;
FieldReading read_primary(std::string_view blank_free);
// - the secondary magnitude: blank becomes "_"; a variable form becomes "var"; "var" and "_" stand
//   for 15, anything else is read;
FieldReading read_secondary(std::string_view blank_free);
// - the separation: blank becomes "_", which stands for 0; anything else is read.
FieldReading read_separation(std::string_view blank_free);

// Takes records apart one after another within one run; it remembers the columns of the last primary
// magnitude that was not blank, which a record with a blank primary magnitude takes as its own.
class RecordReader {
public:
    // Throws Failure for a bad field. When several fields are bad the first failure in this order
    // wins: primary magnitude; secondary magnitude; counting the primary magnitude in tenths; the
    // tenths digit of the right-ascension minutes; separation.
    const Record& take_apart(const Line& line);

    // The primary magnitude columns remembered (all blank before any record had one), and their
    // replacement by those of a record taken apart elsewhere (the fast path's).
    std::string_view remembered_primary() const { return {remembered_primary_, field::Primary::width}; }
    void remember_primary(const char* columns)
    {
        for (std::size_t i = 0; i < field::Primary::width; ++i)
            remembered_primary_[i] = columns[i];
    }

    // Takes over the primary magnitude that `other` remembers, as if its records had come before.
    void carry_on_from(const RecordReader& other) { remember_primary(other.remembered_primary_); }

private:
    // Room for a blank-free field whose text has a blank between its first and last characters;
    // the others are read where they stand in the line.
    template <typename Field>
    using BlankFree = SmallText<Field::width>;

    Record record_;
    static_assert(field::Primary::width == 4, "four blanks remembered at first");
    char remembered_primary_[field::Primary::width] = {' ', ' ', ' ', ' '};
    BlankFree<field::Primary> primary_;
    BlankFree<field::Secondary> secondary_;
    BlankFree<field::Name> name_;
    BlankFree<field::PairLabel> pair_label_;
    BlankFree<field::Separation> separation_;
    BlankFree<field::PositionAngle> position_angle_;
    BlankFree<field::Sao> sao_;
};

// Whether the line's primary magnitude field holds anything but blanks: a record without one takes
// the primary magnitude of the nearest record before it that has one.
inline bool has_primary(const Line& line)
{
    return line.columns_of<field::Primary>().find_first_not_of(' ') != std::string_view::npos;
}

}  // namespace pairfold
