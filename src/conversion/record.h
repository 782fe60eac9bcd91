// Taking a catalogue record apart: its fixed-column fields, their normalisation and its numbers.
#pragma once

#include "layout.h"
#include "line_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

// What reading a number field's text gave, for the texts seen before in this run: a catalogue holds
// only a few hundred distinct magnitude and separation texts. An entry's key is the text's exact
// bytes and its length, so a hit gives exactly what reading the text again would give; only
// readings that succeeded are kept. An open-addressed table of 2^bits entries, never emptied: a text
// whose neighbourhood is full is read each time instead. The table lives on the heap, allocated once,
// so that a reader is small wherever it stands (a thread's stack may be small).
class NumberMemo {
public:
    struct Entry {
        std::uint64_t key = 0;  // 0: empty
        double value = 0;
        std::int64_t tenths = 0;  // the value counted in tenths, where the entry is a primary magnitude's
    };

    // `bits` from 1 to 16.
    explicit NumberMemo(unsigned bits)
        : shift_(64 - bits), mask_((std::size_t{1} << bits) - 1), entries_(new Entry[mask_ + 1])
    {
    }

    // The key of a text of at most 7 bytes; 0 for a longer one, which is not kept.
    static std::uint64_t key_of(std::string_view text)
    {
        if (text.size() > 7)
            return 0;
        std::uint64_t key = std::uint64_t{text.size()} << 56;
        for (std::size_t i = 0; i < text.size(); ++i)
            key |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
        return key;
    }

    // The entry that holds `key`, or the empty one where it is to be kept, or nullptr when there is
    // no room for it (or the key is 0).
    Entry* place(std::uint64_t key)
    {
        if (key == 0)
            return nullptr;
        std::uint64_t h = (key * 0x9E3779B97F4A7C15u) >> shift_;  // Fibonacci hashing
        for (int probe = 0; probe < 8; ++probe, ++h) {
            Entry& e = entries_[h & mask_];
            if (e.key == key || e.key == 0)
                return &e;
        }
        return nullptr;
    }

private:
    unsigned shift_;
    std::size_t mask_;
    std::unique_ptr<Entry[]> entries_;
};

// The sizes of a RecordReader's number memos, as powers of two: room for the distinct texts of a real
// catalogue. Tests make them tiny, so that texts share places and the probing is tried.
struct MemoSizes {
    unsigned primaries = 9;     // values and tenths: about 100 texts in a real catalogue
    unsigned secondaries = 9;   // about 100
    unsigned separations = 11;  // about 700
};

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
    std::string_view position_angle;      // blank-free ("_" when blank)
    std::string_view notes;               // right-trimmed
    std::string_view sao;                 // blank-free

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
    explicit RecordReader(const MemoSizes& sizes = {})
        : primaries_(sizes.primaries), secondaries_(sizes.secondaries), separations_(sizes.separations)
    {
    }

    // Throws Failure for a bad field. When several fields are bad the first failure in this order
    // wins: primary magnitude; secondary magnitude; counting the primary magnitude in tenths; the
    // tenths digit of the right-ascension minutes; separation.
    const Record& take_apart(const Line& line);

    // Takes over the primary magnitude that `other` remembers, as if its records had come before.
    void carry_on_from(const RecordReader& other) { remembered_primary_ = other.remembered_primary_; }

private:
    // Room for a blank-free field whose text has a blank between its first and last characters;
    // the others are read where they stand in the line.
    template <typename Field>
    using BlankFree = SmallText<Field::width>;

    static double number(NumberMemo& memo, std::string_view text);

    Record record_;
    NumberMemo primaries_;  // values and tenths
    NumberMemo secondaries_;
    NumberMemo separations_;
    BlankFree<field::Primary> remembered_primary_;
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
