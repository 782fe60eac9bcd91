/*
 * Reads blocks from a descriptor and cuts them into blank-padded lines. The bytes from pos_ to
 * len_ are still unread; read_line takes them piece by piece, refilling when they run out, and
 * append copies what fits. Once ended_ is set, read_line gives only blank lines, so at_end is what
 * tells the end from an empty line.
 */
#include "line_reader.h"

#include "failure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace pairfold {

namespace {
constexpr char line_feed = '\n';
constexpr char carriage_return = '\r';
constexpr char end_of_file_mark = 26;
}  // namespace

LineReader::LineReader(int fd) : fd_(fd), buffer_(new char[buffer_size]) {}

// Overwrites the whole buffer, so it is called only when pos_ has reached len_. A read interrupted
// by a signal is tried again.
bool LineReader::fill()
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get(), buffer_size);
        if (got > 0) {
            pos_ = 0;
            len_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0)
            return false;
        if (errno != EINTR)
            throw Failure::file(errno);
    }
}

bool LineReader::at_end()
{
    if (!ended_ && pos_ == len_ && !fill())
        ended_ = true;
    // The peek needs the fill above: without it pos_ could stand past the last usable byte.
    if (!ended_ && buffer_[pos_] == end_of_file_mark)
        ended_ = true;
    return ended_;
}

// Adds one piece of a line (no line feed, no byte 26 in it), dropping its carriage returns and keeping
// only what fits in the line's columns.
void LineReader::append(Line& line, std::size_t& size, const char* bytes, std::size_t n) const
{
    // Tested on the whole piece before it is cut to fit, since text past the last column also
    // makes a line non-blank.
    if (line.blank)
        line.blank = std::all_of(bytes, bytes + n, [](char c) { return c == ' ' || c == carriage_return; });
    const std::size_t room = Line::columns - size;
    if (room == 0)
        return;
    if (std::memchr(bytes, carriage_return, n) == nullptr) {
        const std::size_t take = std::min(n, room);
        std::memcpy(line.text + size, bytes, take);
        size += take;
        return;
    }
    // The columns filled set the bound, not the bytes read: a dropped carriage return takes up no
    // column.
    for (std::size_t i = 0; i < n && size < Line::columns; ++i) {
        if (bytes[i] != carriage_return)
            line.text[size++] = bytes[i];
    }
}

void LineReader::read_line(Line& line)
{
    std::size_t size = 0;
    line.blank = true;
    while (!ended_) {
        if (pos_ == len_ && !fill()) {
            ended_ = true;
            break;
        }
        const char* piece = buffer_.get() + pos_;
        const std::size_t available = len_ - pos_;
        const auto* feed = static_cast<const char*>(std::memchr(piece, line_feed, available));
        std::size_t n = feed != nullptr ? static_cast<std::size_t>(feed - piece) : available;
        // Searched only in front of the line feed, so a mark in a later line is left for that
        // line's read.
        if (const auto* mark = static_cast<const char*>(std::memchr(piece, end_of_file_mark, n))) {
            n = static_cast<std::size_t>(mark - piece);
            ended_ = true;  // stop in front of the mark; nothing after it is read
            feed = nullptr;
        }
        append(line, size, piece, n);
        pos_ += n;
        if (feed != nullptr) {
            ++pos_;
            break;
        }
    }
    // Overwrites what an earlier line left in the storage; an 80-column line gets 88 blanks.
    std::memset(line.text + size, ' ', Line::columns - size);
}

}  // namespace pairfold
