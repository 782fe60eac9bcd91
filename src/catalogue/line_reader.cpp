#include "line_reader.h"

#include "line_end.h"

#include <algorithm>
#include <cstring>

namespace pairfold {

namespace {

// The usable length of `n` bytes: up to a byte 26 when they hold one.
std::size_t up_to_mark(const char* bytes, std::size_t n, bool& marked)
{
    const void* mark = std::memchr(bytes, end_of_file_mark, n);
    marked = mark != nullptr;
    return marked ? static_cast<std::size_t>(static_cast<const char*>(mark) - bytes) : n;
}
}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t buffer_size)
    : source_(&source), buffer_size_(std::max<std::size_t>(buffer_size, 1)),
      storage_(buffer_size_ + line_slack, true), buffer_(storage_.get()),
      readable_end_(buffer_ + buffer_size_ + line_slack)
{
}

LineReader::LineReader(std::string_view bytes, std::size_t readable_after)
    : buffer_(bytes.data()), readable_end_(bytes.data() + bytes.size() + readable_after)
{
    len_ = up_to_mark(bytes.data(), bytes.size(), marked_);
    marked_ = true;  // nothing follows these bytes
}

// Reads the next piece of input. A byte 26 in it cuts the input there once and for all.
bool LineReader::fill()
{
    if (marked_)
        return false;
    const std::size_t got = source_->read(storage_.get(), buffer_size_);
    pos_ = 0;
    len_ = up_to_mark(storage_.get(), got, marked_);
    return len_ > 0;
}

// Makes sure the buffer holds an unread byte; false when the input is at its end.
bool LineReader::next_piece()
{
    if (!ended_ && pos_ == len_ && !fill())
        ended_ = true;
    return !ended_;
}

// Adds one piece of a line (no line feed in it) to the line's own storage, dropping its carriage
// returns and keeping only what fits in the line's columns.
void LineReader::append(Line& line, std::size_t& size, const char* bytes, std::size_t n) const
{
    if (line.blank)
        line.blank = past_blanks(bytes, bytes + n) == bytes + n;
    for (std::size_t i = 0; i < n && size < Line::columns; ++i) {
        if (bytes[i] != carriage_return)
            line.storage[size++] = bytes[i];
    }
}

bool LineReader::read_line_otherwise(Line& line, const char* not_whole)
{
    line.blank = true;
    if (!next_piece()) {
        line.text = line.storage;
        std::memset(line.storage, ' ', Line::columns);
        return false;
    }

    // A line that stands whole in the buffer, with no carriage return in its first 168 columns and
    // the slack after them readable, is read where it stands. The line-end pass (line_end.h) tells
    // the common case at once, where read_line has not already asked it; the search below is the
    // rule, and takes the rest.
    const char* start = buffer_ + pos_;
    const char* in_place_end = nullptr;  // the line feed of a line read where it stands
    if (can_read_in_place(start)) {
        if (start != not_whole)
            in_place_end = whole_line_end(start, len_ - pos_);
        if (in_place_end == nullptr) {
            const auto* found = static_cast<const char*>(std::memchr(start, line_feed, len_ - pos_));
            if (found != nullptr && found - start >= static_cast<std::ptrdiff_t>(Line::columns) &&
                std::memchr(start, carriage_return, Line::columns) == nullptr)
                in_place_end = found;
        }
    }
    if (in_place_end != nullptr) {
        take_in_place(line, start, in_place_end);
        return true;
    }

    // Otherwise piece by piece into the line's own storage, across buffer refills.
    std::size_t size = 0;
    line.text = line.storage;
    while (next_piece()) {
        const char* piece = buffer_ + pos_;
        const std::size_t available = len_ - pos_;
        const auto* feed = static_cast<const char*>(std::memchr(piece, line_feed, available));
        const std::size_t n = feed != nullptr ? static_cast<std::size_t>(feed - piece) : available;
        append(line, size, piece, n);
        pos_ += n;
        if (feed != nullptr) {
            ++pos_;
            break;
        }
    }
    std::memset(line.storage + size, ' ', Line::columns - size);
    return true;
}

}  // namespace pairfold
