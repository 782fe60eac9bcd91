// Taking a catalogue record apart: its fixed-column fields, their normalisation and its numbers.
#pragma once

#include "failure.h"
#include "line_reader.h"

#include <cstdint>
#include <string_view>

namespace pairfold {

// A small text of at most N bytes, stored in place (no allocation per field).
template <std::size_t N>
class SmallText {
public:
    void assign(std::string_view s)
    {
        size_ = s.size() < N ? s.size() : N;
        for (std::size_t i = 0; i < size_; ++i)
            bytes_[i] = s[i];
    }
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

// The normalised record. Its texts point into the line and into the RecordReader that made it, and
// stay valid until that reader takes the next line apart.
struct Record {
    // Position fields, raw: exactly as they stand, blanks included.
    std::string_view ra_hours;     // columns 22-23
    std::string_view ra_minutes;   // columns 25-28, column 28 the tenths digit
    std::string_view dec_degrees;  // columns 30-32, sign and two digits
    std::string_view dec_minutes;  // columns 34-35

    std::string_view name;                // columns 6-20, blank-free
    std::string_view pair_label;          // columns 37-40, blank-free
    std::string_view second_designation;  // columns 42-67, right-trimmed
    std::string_view primary_text;        // columns 69-72, blank-free, normalised
    std::string_view secondary_text;      // columns 74-77, blank-free, normalised ("_" when blank)
    std::string_view separation_text;     // columns 79-83, blank-free ("_" when blank)
    std::string_view position_angle;      // columns 85-87, blank-free ("_" when blank)
    std::string_view notes;               // columns 89-149, right-trimmed
    std::string_view sao;                 // columns 163-168, blank-free

    bool variable = false;  // either magnitude was a variable form
    double primary_value = 0;
    double secondary_value = 0;
    double separation_value = 0;
    std::int64_t primary_tenths = 0;  // the primary magnitude value counted in tenths
};

// Takes records apart one after another within one run; it remembers the last primary magnitude that
// was not blank, which a record with a blank primary magnitude takes as its own.
class RecordReader {
public:
    // Throws Failure for a bad field. When several fields are bad the first failure in this order
    // wins: primary magnitude; secondary magnitude; counting the primary magnitude in tenths; the
    // tenths digit of the right-ascension minutes; separation.
    const Record& take_apart(const Line& line);

private:
    Record record_;
    SmallText<4> remembered_primary_;
    // Room for the blank-free fields that hold a blank between their first and last characters;
    // the others are read where they stand in the line.
    SmallText<4> primary_;
    SmallText<4> secondary_;
    SmallText<15> name_;
    SmallText<4> pair_label_;
    SmallText<5> separation_;
    SmallText<3> position_angle_;
    SmallText<6> sao_;
};

// Reads a number text as a run does, fields and limit texts alike: its value, or Failure "Floating
// point overflow" beyond double, or "'text' is not a valid floating point value".
double read_number(std::string_view text, TextOrigin origin);

}  // namespace pairfold
