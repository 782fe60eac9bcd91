// Reading the catalogue line by line.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace pairfold {

// One catalogue line, as much of it as a record reads: its first 168 columns, a line shorter than
// that padded with blanks. Columns after 168 are never read, so they are not kept; this holds memory
// flat however long a line is. The text points into the reader's buffer when the line stands there
// whole (the common case, no copy), else into the line's own storage; it stays valid until the next
// line is read into this Line.
struct Line {
    static constexpr std::size_t columns = 168;

    const char* text = storage;
    bool blank = true;  // the whole line, past column 168 too, is empty or holds only blanks
    char storage[columns] = {};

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

    // Columns first to last, counted from 1, exactly as they stand.
    std::string_view columns_of(std::size_t first, std::size_t last) const
    {
        return {text + first - 1, last - first + 1};
    }
    char column(std::size_t col) const { return text[col - 1]; }
};

// Reads lines from an open file descriptor (which it does not own) through its own buffer.
//
// A line ends at a line feed or at a carriage return directly followed by one; a carriage return
// anywhere else is dropped from the line and does not end it. (Both rules together drop every
// carriage return, which is how the reader applies them.) Every other byte, 0 and bytes above 127
// included, stays as it is. A byte 26 ends the input: the line being read stops in front of it and
// nothing after it is read. A line read at the end of the input is empty.
// A failed read throws Failure (the file error of its errno).
class LineReader {
public:
    static constexpr std::size_t default_buffer_size = std::size_t{64} * 1024;

    // `buffer_size` bytes are read at a time (at least 1; tests and the fuzzer use small ones so
    // that lines cross the buffer's edge).
    explicit LineReader(int fd, std::size_t buffer_size = default_buffer_size);

    void read_line(Line& line);
    // True when no byte is left or the next byte is 26.
    bool at_end();

private:
    bool fill();
    void append(Line& line, std::size_t& size, const char* bytes, std::size_t n) const;

    int fd_;
    std::size_t buffer_size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;   // bytes usable in the buffer: up to a byte 26 when it holds one
    bool marked_ = false;   // the input ends at len_ with a byte 26
    bool ended_ = false;
};

}  // namespace pairfold
