// Reading the catalogue line by line.
#pragma once

#include "io_buffer.h"
#include "layout.h"
#include "line_end.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace pairfold {

// Bytes moved through the kernel at a time, reading and writing alike.
inline constexpr std::size_t io_buffer_size = std::size_t{64} * 1024;

// One catalogue line, as much of it as a record reads: its first 168 columns, a line shorter than
// that padded with blanks. Columns after 168 are never read, so they are not kept; this holds memory
// flat however long a line is.
//
// `text` points either into the LineReader's buffer (a line that stands there whole, the common
// case, is not copied) or into the line's own storage. It stays valid until the next read_line call
// on the reader that filled it, into this Line or any other: that call may refill the buffer. A copy
// of a Line owns its text. line_slack bytes after the 168 columns can be read, whatever they hold.
struct Line {
    static constexpr std::size_t columns = record_columns;

    const char* text = storage;
    bool blank = true;  // the whole line, past column 168 too, is empty or holds only blanks
    char storage[columns + line_slack] = {};

    Line() = default;
    Line(const Line& other) { *this = other; }
    Line& operator=(const Line& other)
    {
        for (std::size_t i = 0; i < columns; ++i)
            storage[i] = other.text[i];
        text = storage;
        blank = other.blank;
        return *this;
    }

    // The columns of a field, exactly as they stand.
    template <typename Field>
    std::string_view columns_of() const
    {
        return {text + Field::first - 1, Field::width};
    }
    char column(std::size_t col) const { return text[col - 1]; }
};

// Where a line reader gets more bytes once its buffer is used: the run's reader of a file, a pipe
// or standard input (which knows the handle, the waits and the stops), or a test's.
class ByteSource {
public:
    // Reads at most `n` bytes into `into`; returns how many, 0 at the input's end. A failed read
    // throws, and so does a stop: the line reader lets both through.
    virtual std::size_t read(char* into, std::size_t n) = 0;

protected:
    ~ByteSource() = default;
};

// Reads lines from a ByteSource through its own buffer, or from bytes in memory that the caller
// keeps alive while the lines are used.
//
// A line ends at a line feed or at a carriage return directly followed by one; a carriage return
// anywhere else is dropped from the line and does not end it. (Both rules together drop every
// carriage return, which is how the reader applies them.) Every other byte, 0 and bytes above 127
// included, stays as it is. A byte 26 ends the input: the line being read stops in front of it and
// nothing after it is read. What the source throws goes through.
class LineReader {
public:
    // `buffer_size` bytes are read at a time (at least 1; tests and the fuzzer use small ones so
    // that lines cross the buffer's edge).
    explicit LineReader(ByteSource& source, std::size_t buffer_size = io_buffer_size);
    // `readable_after`: how many bytes after `bytes` may be read too (none are used); a line that
    // does not have line_slack bytes readable after its 168 columns is copied into the Line.
    explicit LineReader(std::string_view bytes, std::size_t readable_after = 0);

    // Reads the next line into `line` and returns true; returns false, and leaves `line` blank,
    // when the input is at its end: no byte left, or the next byte is 26.
    bool read_line(Line& line)
    {
        // The common case here, where the loop that reads lines can have it without a call: the
        // next line stands whole in the buffer, as the line-end pass finds at once.
        const char* start = buffer_ + pos_;
        if (pos_ == len_ || !can_read_in_place(start))
            return read_line_otherwise(line, nullptr);
        const char* end = whole_line_end(start, len_ - pos_);
        if (end == nullptr)
            return read_line_otherwise(line, start);
        take_in_place(line, start, end);
        return true;
    }

    // Passes over the empty and all-blank lines that stand whole in the buffer from here, which are
    // no records, in one pass over their bytes; returns how many there were. The lines after them
    // are read as ever.
    long skip_blank_lines()
    {
        if (pos_ == len_ || !blank_line_byte(buffer_[pos_]))
            return 0;  // a record's first byte, the common case
        long lines = 0;
        pos_ = static_cast<std::size_t>(after_blank_lines(buffer_ + pos_, buffer_ + len_, lines) - buffer_);
        return lines;
    }

    // For a reader of bytes in memory: how many of them the lines read so far took, line ends included.
    std::size_t consumed() const { return pos_; }

private:
    static bool is_blank_or_cr(char c) { return c == ' ' || c == carriage_return; }

    // Whether a line from `start` on can be read where it stands: its 168 columns and the slack
    // after them are readable.
    bool can_read_in_place(const char* start) const
    {
        return readable_end_ - start >= static_cast<std::ptrdiff_t>(Line::columns + line_slack);
    }
    // Reads the line that stands whole from `start` to its line feed `end`, where it stands.
    void take_in_place(Line& line, const char* start, const char* end)
    {
        line.text = start;
        line.blank = is_blank_or_cr(start[0]) && std::all_of(start, end, is_blank_or_cr);
        pos_ += static_cast<std::size_t>(end - start) + 1;
    }
    // read_line for every other line; the line-end pass has found the line at `not_whole` not to
    // stand whole (nullptr: it has not been asked).
    bool read_line_otherwise(Line& line, const char* not_whole);
    bool fill();
    bool next_piece();
    void append(Line& line, std::size_t& size, const char* bytes, std::size_t n) const;

    ByteSource* source_ = nullptr;  // none: the bytes given are all there is
    std::size_t buffer_size_ = 0;
    IoBuffer storage_;
    const char* buffer_ = nullptr;
    const char* readable_end_ = nullptr;  // the end of what may be read from buffer_ on
    std::size_t pos_ = 0;
    std::size_t len_ = 0;   // bytes usable in the buffer: up to a byte 26 when it holds one
    bool marked_ = false;   // the input ends at len_ with a byte 26
    bool ended_ = false;
};

}  // namespace pairfold
