#include "pipeline.h"

#include "failure.h"
#include "io_buffer.h"
#include "line_end.h"
#include "line_reader.h"
#include "record.h"

#include "float_state.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>



namespace pairfold {

namespace {

// A chunk's output, of a fixed capacity. A line that does not fit throws Full: the worker leaves that
// line and the rest of its chunk to the writer.
class ChunkOutput final : public Output {
public:
    struct Full {};

    explicit ChunkOutput(std::size_t room) : capacity_(room), bytes_(room) {}

    char* reserve(std::size_t n) override
    {
        if (capacity_ - used_ < n)
            throw Full{};
        return bytes_.get() + used_;
    }
    void commit(std::size_t n) override { used_ += n; }
    void write(const char* bytes, std::size_t n) override
    {
        std::memcpy(reserve(n), bytes, n);
        commit(n);
    }

    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return used_; }
    void clear() { used_ = 0; }

private:
    std::size_t capacity_;
    IoBuffer bytes_;
    std::size_t used_ = 0;
};

// How far a range's reader reads past the range in its first read, for the line that crosses the
// range's end, and the pieces it reads the rest of a longer line in: both in proportion to the chunk
// (4 KiB and 64 KiB for the chunks of a real run), in whole multiples of the buffers' alignment.
std::size_t lookahead_bytes(const PipelineShape& shape)
{
    return std::max(IoBuffer::alignment, shape.chunk_bytes / 64 / IoBuffer::alignment * IoBuffer::alignment);
}
std::size_t piece_bytes(const PipelineShape& shape)
{
    return std::max(IoBuffer::alignment, shape.chunk_bytes / 4 / IoBuffer::alignment * IoBuffer::alignment);
}

// One piece of the catalogue on its way through the pipeline. Line numbers in it count from the
// chunk's start; the writer adds the lines of the chunks before.
//
// Its input buffer holds, from its start: IoBuffer::alignment bytes that the chunk's lines may begin
// in (the bytes a reader carries over, or the end of the range before), the chunk's bytes, a range
// reader's look past its range, room for a line that crosses the range's end to be shortened onto,
// and line_slack. A range reader reads the rest of a long line into `piece`, a buffer of its own,
// whose memory is touched only where such a line is met.
struct Chunk {
    explicit Chunk(const PipelineShape& shape)
        : capacity(shape.chunk_bytes),
          buffer_size(IoBuffer::alignment + capacity + lookahead_bytes(shape) + record_columns + 2 + line_slack),
          input(buffer_size, true), piece(piece_bytes(shape)), output(shape.output_bytes),
          lead_output(shape.output_bytes)
    {
    }

    char* data() { return input.get() + start; }
    const char* data() const { return input.get() + start; }
    std::string_view bytes() const { return {data(), size}; }
    // Makes `n` bytes the chunk's first, placed so that they end on a boundary of the buffer's
    // alignment: the read that follows them starts on one.
    void place(const char* bytes_to_place, std::size_t n)
    {
        start = (IoBuffer::alignment - n % IoBuffer::alignment) % IoBuffer::alignment;
        std::memmove(data(), bytes_to_place, n);
        size = n;
    }
    // Reads the chunk's lines from `begin` to `end` (the end of its lines by default), with the room
    // after them that the fast path may read.
    LineReader reader(std::size_t begin, std::size_t end) const
    {
        return LineReader(bytes().substr(begin, end - begin), buffer_size - start - end);
    }
    LineReader reader(std::size_t begin = 0) const { return reader(begin, size); }

    // The reader's part.
    std::size_t capacity;              // of a reader's chunk, and a range's bytes
    std::size_t buffer_size;
    IoBuffer input;
    IoBuffer piece;                    // a range reader's, for the rest of a long line
    std::size_t start = 0;             // where the chunk's bytes begin in `input`
    std::size_t size = 0;              // whole lines; the last one's line feed missing at the input's end
    bool first = false;                // begins with the header
    bool last = false;                 // the input ends after these lines (a range's reader says so)
    std::exception_ptr read_failure;   // the input failed after these lines

    // The worker's part.
    std::size_t records_begin = 0;     // after the header
    long records_begin_line = 0;
    std::size_t left_end = 0;          // the records before here are left to the writer
    long left_end_line = 0;
    std::size_t resume_at = 0;         // and those from here, when the output was full
    long resume_line = 0;
    long lines = 0;                    // in the chunk, when the worker got to its end
    RecordReader records;              // after the worker's last record
    ChunkOutput output;
    std::exception_ptr failure;        // the first failure of the worker's records

    // The lead, the records before left_end, converted by a worker once the primary magnitude carried
    // into the chunk is known; else by the writer.
    bool lead_done = false;
    ChunkOutput lead_output;
    std::exception_ptr lead_failure;
};

// What a record can use of a line too long to hold whole, which gives the very same Line: carriage
// returns are dropped wherever they stand (the reader drops them all), the first 168 columns are
// kept, and of the rest one byte that is a blank only when all of it is blank, and that is there only
// when the rest holds a byte other than a carriage return. `line` holds `n` bytes in this form already
// (none at first); appends to it the `m` bytes of `more` (no line feed among them; `more` may be
// `line` itself, from its start, to shorten a line where it stands) and returns the new length, at
// most record_columns + 1. Only the kept columns are moved, and the rest is looked at up to its first
// byte that is neither a blank nor a carriage return.
std::size_t shorten_onto(char* line, std::size_t n, const char* more, std::size_t m)
{
    std::size_t i = 0;
    for (; i < m && n < record_columns; ++i) {
        if (more[i] != carriage_return)
            line[n++] = more[i];
    }
    const char* const rest = more + i;
    const char* const other = past_blanks(rest, more + m);
    const bool blank = other == more + m;
    if (n > record_columns) {  // the rest so far said whether it was blank
        if (!blank)
            line[record_columns] = 'x';
        return n;
    }
    const bool counts = !blank || std::memchr(rest, ' ', static_cast<std::size_t>(other - rest)) != nullptr;
    if (!counts)
        return n;
    line[n] = blank ? ' ' : 'x';
    return n + 1;
}

// The last line feed of `n` bytes, or nullptr.
const char* last_line_feed(const char* bytes, std::size_t n)
{
#if defined(__GLIBC__)
    return static_cast<const char*>(::memrchr(bytes, line_feed, n));
#else
    for (const char* p = bytes + n; p != bytes; --p) {
        if (p[-1] == line_feed)
            return p - 1;
    }
    return nullptr;
#endif
}

// Cuts the catalogue into chunks of whole lines, in file order.
class Reader {
public:
    Reader(const InputSource& input, const PipelineShape& shape) : input_(input), shape_(shape), tail_(new char[shape.chunk_bytes]) {}

    // Fills `c` with the next lines; false when there are none left. A chunk is handed on once it is
    // full, or as soon as a read returns less than asked (a pipe whose writer pauses), so that no line
    // waits for bytes that come later.
    bool next(Chunk& c)
    {
        if (finished_)
            return false;
        c.first = first_;
        first_ = false;
        c.last = false;
        c.read_failure = nullptr;
        c.place(tail_.get(), tail_size_);
        tail_size_ = 0;
        for (;;) {
            const std::size_t placed = c.size;  // hold no line feed: a tail, or a shortened line
            bool whole_read = true;
            while (whole_read && !at_end_ && c.size < shape_.chunk_bytes)
                whole_read = fill(c);
            const std::size_t cut = end_of_lines(c, placed);
            if (cut > 0) {
                tail_size_ = c.size - cut;
                std::memcpy(tail_.get(), c.data() + cut, tail_size_);
                c.size = cut;
                return true;
            }
            if (at_end_) {
                finished_ = true;
                if (failure_) {
                    c.size = 0;  // a line cut short by the failed read is not a line
                    c.read_failure = failure_;
                    return true;
                }
                return c.size > 0;  // the last line, without a line feed
            }
            // No line ends in the chunk yet: the line is shortened to what a record can use of it,
            // and placed so that the next read starts on a boundary, after a short read as well.
            c.place(c.data(), shorten_onto(c.data(), 0, c.data(), c.size));
        }
    }

private:
    // Reads into the chunk's free room; returns whether the read filled it. The end of the file, a
    // byte 26, a failed read or a stop ends the input.
    bool fill(Chunk& c)
    {
        char* const room = c.data() + c.size;
        const std::size_t wanted = shape_.chunk_bytes - c.size;
        std::size_t n = 0;
        try {
            n = read_some(input_, room, wanted);
        } catch (...) {
            failure_ = std::current_exception();
            at_end_ = true;
            return false;
        }
        if (n == 0)
            at_end_ = true;
        const bool whole = n == wanted;
        if (const void* mark = std::memchr(room, end_of_file_mark, n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(mark) - room);
            at_end_ = true;
        }
        c.size += n;
        return whole;
    }

    // The end of the chunk's last whole line, or 0 when it holds none; its first `known` bytes hold
    // no line feed.
    static std::size_t end_of_lines(const Chunk& c, std::size_t known)
    {
        const char* const feed = last_line_feed(c.data() + known, c.size - known);
        return feed == nullptr ? 0 : static_cast<std::size_t>(feed + 1 - c.data());
    }

    InputSource input_;
    const PipelineShape& shape_;
    std::unique_ptr<char[]> tail_;  // the bytes after the last cut, which begin the next chunk
    std::size_t tail_size_ = 0;
    bool first_ = true;
    bool at_end_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
};

// Reads a regular file of known size in ranges of `chunk_bytes`, several at once, each by the thread
// that converts it: chunk k holds the lines that start in the file's bytes from k * chunk_bytes on,
// up to the next range. A line starts at the file's start and after each line feed. The chunk's
// first line is found after the first line feed at or after the byte before its range (the line
// that crosses into the range is the range before's), and its last line is read on past the range's
// end up to its line feed, shortened as a reader's chunk shortens a line that fills it. A byte 26
// ends the input: the range that holds it in its lines ends there, and says so; the ranges after it
// are not written. A failed read is kept in the chunk after the whole lines before it, as a reader
// keeps it, so that the first failure in file order is the one reported, with the same lines before.
class RangeReader {
public:
    RangeReader(const InputSource& input, const PipelineShape& shape)
        : input_(input), range_(shape.chunk_bytes), lookahead_(lookahead_bytes(shape)), piece_(piece_bytes(shape))
    {
    }

    // How many ranges the file's size makes; an empty file has one, with no lines.
    std::size_t ranges() const
    {
        const auto size = static_cast<unsigned long long>(input_.size);
        return size == 0 ? 1 : static_cast<std::size_t>((size + range_ - 1) / range_);
    }

    // Reads range k into `c`. Safe on several threads at once, each with a chunk of its own.
    void fill(Chunk& c, std::size_t k) const
    {
        c.first = k == 0;
        c.last = false;
        c.read_failure = nullptr;
        c.size = 0;
        const long long begin = static_cast<long long>(k) * static_cast<long long>(range_);
        const long long end = std::min(begin + static_cast<long long>(range_), input_.size);
        // The bytes just before the range are read too, from a boundary of the buffer's alignment:
        // the byte before the range tells whether a line starts at its first.
        const std::size_t before = static_cast<std::size_t>(std::min<long long>(begin, IoBuffer::alignment));
        char* const at = c.input.get() + IoBuffer::alignment - before;  // the file's byte begin - before
        // Not past the file's size: a read that found the end would be one more. A file grown since
        // is read on by its last line's rest, and the changed-catalogue check fails the run.
        const long long offset = begin - static_cast<long long>(before);
        const auto wanted = static_cast<std::size_t>(
            std::min<long long>(static_cast<long long>(before + range_ + lookahead_), std::max(0LL, input_.size - offset)));
        Read read = read_from(offset, at, wanted);
        if (read.got < before)
            return;  // the file ends, or its read fails, in the range before, which says so
        const char* const from = at + (before > 0 ? before - 1 : 0);
        const char* const range_end = at + before + static_cast<std::size_t>(std::max(0LL, end - begin));
        const char* stop = at + read.got;  // the bytes known; the input's end when read.ended
        if (const void* mark = std::memchr(from, end_of_file_mark, static_cast<std::size_t>(stop - from))) {
            stop = static_cast<const char*>(mark);
            read.ended = true;
            read.failure = nullptr;  // the input ended before the failed read
        }

        const char* first = at;  // the range's first line
        if (before > 0) {
            const char* const limit = std::min(range_end - 1, stop);
            const void* feed = from < limit ? std::memchr(from, line_feed, static_cast<std::size_t>(limit - from)) : nullptr;
            if (feed == nullptr)
                return;  // no line starts here, or the input ends before one does: the ranges before hold them
            first = static_cast<const char*>(feed) + 1;
        }
        c.start = static_cast<std::size_t>(first - c.input.get());
        if (first >= stop) {
            end_input(c, read);
            return;
        }
        // The range's last line ends at the first line feed from its last byte on.
        const char* const tail = std::max(first, range_end - 1);
        if (const void* feed = tail < stop ? std::memchr(tail, line_feed, static_cast<std::size_t>(stop - tail)) : nullptr) {
            c.size = static_cast<std::size_t>(static_cast<const char*>(feed) + 1 - first);
            return;
        }
        const char* const last_line = after_last_line_feed(first, stop);
        if (read.ended) {
            // The last line counts without a line feed at the input's end, not where a read failed.
            c.size = static_cast<std::size_t>((read.failure ? last_line : stop) - first);
            end_input(c, read);
            return;
        }
        read_rest_of_line(c, first, last_line, static_cast<std::size_t>(stop - last_line),
                          offset + static_cast<long long>(read.got));
    }

private:
    struct Read {
        std::size_t got = 0;
        bool ended = false;            // the file's end, or a failed read, came after these bytes
        std::exception_ptr failure;
    };

    // Reads up to `n` bytes from `offset`, as many reads as it takes.
    Read read_from(long long offset, char* into, std::size_t n) const
    {
        Read r;
        try {
            while (r.got < n) {
                const std::size_t got = read_at(input_, offset + static_cast<long long>(r.got), into + r.got, n - r.got);
                if (got == 0) {
                    r.ended = true;
                    break;
                }
                r.got += got;
            }
        } catch (...) {
            r.ended = true;
            r.failure = std::current_exception();
        }
        return r;
    }

    static const char* after_last_line_feed(const char* first, const char* stop)
    {
        const char* const feed = last_line_feed(first, static_cast<std::size_t>(stop - first));
        return feed == nullptr ? first : feed + 1;
    }

    static void end_input(Chunk& c, const Read& read)
    {
        c.last = true;
        c.read_failure = read.failure;
    }

    // Reads the rest of the chunk's last line, whose first `n` bytes stand at `line_start` in the
    // chunk's input (its lines begin at `first`), from `offset` on, in pieces, shortening it as it
    // comes, up to its line feed or the input's end.
    void read_rest_of_line(Chunk& c, const char* first, const char* line_start, std::size_t n, long long offset) const
    {
        char* const line = c.input.get() + (line_start - c.input.get());  // the same place, to write
        std::size_t kept = shorten_onto(line, 0, line, n);
        char* const piece = c.piece.get();
        const auto settle = [&](std::size_t length) { c.size = static_cast<std::size_t>(line + length - first); };
        for (;;) {
            std::size_t got = 0;
            try {
                got = read_at(input_, offset, piece, piece_);
            } catch (...) {
                settle(0);  // a line cut short by the failed read is not a line
                c.last = true;
                c.read_failure = std::current_exception();
                return;
            }
            const char* piece_end = piece + got;
            const void* mark = std::memchr(piece, end_of_file_mark, got);
            if (mark != nullptr)
                piece_end = static_cast<const char*>(mark);
            const auto* feed = static_cast<const char*>(std::memchr(piece, line_feed, static_cast<std::size_t>(piece_end - piece)));
            kept = shorten_onto(line, kept, piece, static_cast<std::size_t>((feed != nullptr ? feed : piece_end) - piece));
            if (feed != nullptr) {
                line[kept] = line_feed;
                settle(kept + 1);
                return;
            }
            if (got == 0 || mark != nullptr) {
                settle(kept);
                c.last = true;
                return;
            }
            offset += static_cast<long long>(got);
        }
    }

    InputSource input_;
    std::size_t range_;
    std::size_t lookahead_;
    std::size_t piece_;
};

// The worker's part of a chunk: every record from the first that has a primary magnitude of its own,
// as far as the chunk's output takes their lines.
void convert_chunk(Chunk& c, const Filter& filter, FastPath& fast)
{
    c.output.clear();
    c.failure = nullptr;
    c.lead_done = false;
    c.resume_at = c.size;
    try {
        LineReader lines = c.reader();
        Line line;
        long n = 0;
        if (c.first && lines.read_line(line))
            n = 1;  // the header
        c.records_begin = lines.consumed();
        c.records_begin_line = n;
        for (;;) {  // the lines before the first record with a primary magnitude of its own
            n += lines.skip_blank_lines();
            c.left_end = lines.consumed();
            c.left_end_line = n;
            if (!lines.read_line(line) || has_primary(line))
                break;
            ++n;
        }
        LineReader rest = c.reader(c.left_end);
        long line_number = c.left_end_line;
        std::size_t written = 0;  // the input behind the lines in the output, and its lines
        long written_line = line_number;
        try {  // c.records' remembered primary magnitude does not matter: the first record has its own
            convert_records(rest, c.records, fast, line_number, filter, c.output, [&] {
                written = rest.consumed();
                written_line = line_number;
            });
            c.lines = line_number;
        } catch (const ChunkOutput::Full&) {
            // The writer goes on from the line that did not fit, whose room was asked for before the
            // line was converted: c.records is as the lines before it left it.
            c.resume_at = c.left_end + written;
            c.resume_line = written_line;
        }
    } catch (...) {
        c.failure = std::current_exception();
    }
}

// The chunk's lead, on a worker's thread, with `primary` the primary magnitude columns carried into
// the chunk: converted into the lead's own output, and its failure kept, as the writer would have
// met them. A lead whose lines do not all fit is left to the writer whole.
void convert_lead(Chunk& c, const Filter& filter, FastPath& fast, std::string_view primary)
{
    c.lead_output.clear();
    c.lead_failure = nullptr;
    RecordReader records;
    records.remember_primary(primary.data());
    long line_number = c.records_begin_line;
    try {
        LineReader lead = c.reader(c.records_begin, c.left_end);
        convert_records(lead, records, fast, line_number, filter, c.lead_output);
    } catch (const ChunkOutput::Full&) {
        return;
    } catch (...) {
        c.lead_failure = std::current_exception();
    }
    c.lead_done = true;
}

// Rethrows a chunk's failure with its line number counted in the whole catalogue.
[[noreturn]] void rethrow_after(const std::exception_ptr& failure, long lines_before)
{
    try {
        std::rethrow_exception(failure);
    } catch (Failure& f) {
        if (f.line() > 0)
            f.set_line(f.line() + lines_before);
        throw;
    }
}

// Writes the chunks in file order, finishing the records each one left.
class Writer {
public:
    Writer(const Filter& filter, Output& out) : filter_(filter), out_(out) {}

    void write(const Chunk& c)
    {
        long line_number = lines_before_ + c.records_begin_line;
        if (c.lead_done) {  // a worker's, with the primary magnitude carried_ holds
            out_.write(c.lead_output.data(), c.lead_output.size());
            if (c.lead_failure)
                rethrow_after(c.lead_failure, lines_before_);
        } else {
            convert_part(c.reader(c.records_begin, c.left_end), line_number);
        }
        out_.write(c.output.data(), c.output.size());
        if (c.failure)
            rethrow_after(c.failure, lines_before_);
        if (c.left_end < c.size)
            carried_.carry_on_from(c.records);  // the worker's records came last: their primary goes on
        if (c.resume_at < c.size) {
            line_number = lines_before_ + c.resume_line;
            convert_part(c.reader(c.resume_at), line_number);
            lines_before_ = line_number;
        } else {
            lines_before_ += c.lines;
        }
        if (c.read_failure)
            std::rethrow_exception(c.read_failure);
    }

    FastPath& fast() { return fast_; }
    // The primary magnitude columns carried on from the chunks written so far.
    std::string_view carried_primary() const { return carried_.remembered_primary(); }

private:
    // Converts whole lines here, in order, with the primary magnitude carried from before.
    void convert_part(LineReader part, long& line_number)
    {
        convert_records(part, carried_, fast_, line_number, filter_, out_);
    }

    const Filter& filter_;
    Output& out_;
    FastPath fast_;          // the writer's thread's
    RecordReader carried_;   // holds the primary magnitude carried from the chunks before
    long lines_before_ = 0;
};

// The chunks in flight, a ring of slots in file order: chunk k goes in slot k % n once the writer has
// given that slot back, a worker converts it, the writer writes it. The chunks are filled in one of
// two ways. A reader thread fills them in turn (a pipe, or a file whose size is not known), and a
// worker takes only a filled chunk. Or the ranges of a regular file are known from the start
// (RangeReader), and a worker takes the next one whose slot the writer has given back, reads it and
// converts it. One mutex guards the counters and states, and each role waits on a condition variable
// of its own, woken only by what it waits for: the reader by a freed slot, the workers by a chunk they
// may take or the input's end, the writer by either of those or a converted chunk. Each thread holds
// the lock only to move a chunk on, never while it reads, converts or writes, and wakes the others
// once it has let go.
class Ring {
public:
    // `wake`, when not no_handle, is set at the stop, for a reader that waits for its input. With
    // `ranges`, the workers read the chunks themselves.
    Ring(std::size_t slots, const PipelineShape& shape, NativeHandle wake, const RangeReader* ranges = nullptr)
        : wake_(wake), ranges_(ranges), lead_bytes_(std::max<std::size_t>(1, shape.chunk_bytes / 64))
    {
        for (std::size_t i = 0; i < slots; ++i)
            slots_.push_back(std::make_unique<Slot>(shape));
        if (ranges_ != nullptr)
            end_ = ranges_->ranges();
    }

    // The reader's loop: fills each slot in turn, once it is free, until the input is done.
    void read(Reader& reader)
    {
        for (std::size_t k = 0;; ++k) {
            Slot& slot = at(k);
            {
                std::unique_lock<std::mutex> hold(mutex_);
                slot_freed_.wait(hold, [&] { return stopping_ || slot.state == State::free; });
                if (stopping_)
                    return;
            }
            bool more = false;
            bool last = false;
            try {
                more = reader.next(slot.chunk);
            } catch (...) {  // no memory for the failure's text, say: still a failure in its place
                slot.chunk.size = 0;
                slot.chunk.read_failure = std::current_exception();
                more = last = true;
            }
            bool ended = false;
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                if (more) {
                    slot.state = State::filled;
                    ++filled_;
                }
                if (!more || last)
                    end_ = filled_;
                ended = end_ != unknown;
            }
            if (ended) {
                chunk_filled_.notify_all();  // every worker returns
            } else {
                chunk_filled_.notify_one();
            }
            writer_wanted_.notify_one();
            if (ended)
                return;
        }
    }

    // A worker's loop: converts the next chunk it may take, whichever it is, until none is left.
    void convert(const Filter& filter)
    {
        FastPath fast;  // this thread's memos
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                chunk_filled_.wait(hold, [&] { return stopping_ || can_take() || next_to_convert_ >= end_; });
                if (stopping_ || !can_take())
                    return;  // stopped, or every chunk there will be is taken
                k = take();
            }
            convert_taken(k, filter, fast, true);
        }
    }

    // The writer's loop, on the caller's thread: writes each chunk in file order, then frees its slot,
    // up to the chunk after which the input ends. While the next chunk is not converted yet, the
    // writer converts one itself rather than wait.
    void write(Writer& writer, const Filter& filter)
    {
        for (std::size_t k = 0;; ++k) {
            Slot& slot = at(k);
            for (;;) {
                std::size_t other = 0;
                {
                    std::unique_lock<std::mutex> hold(mutex_);
                    writer_wanted_.wait(hold, [&] { return k >= end_ || can_take() || converted(k); });
                    if (k >= end_)
                        return;
                    if (converted(k))
                        break;
                    other = take();
                }
                convert_taken(other, filter, writer.fast(), false);
            }
            writer.write(slot.chunk);
            if (slot.chunk.last)
                return;
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                if (settled_ == k) {  // only the writer knew what primary magnitude this chunk leaves
                    std::memcpy(settled_primary_, writer.carried_primary().data(), sizeof settled_primary_);
                    ++settled_;
                    settle();
                }
                slot.state = State::free;
                written_ = k + 1;
            }
            if (ranges_ != nullptr) {
                chunk_filled_.notify_one();  // a worker may take the range for this slot
            } else {
                slot_freed_.notify_one();
            }
        }
    }

    // Makes the reader and the workers return at their next wait, the reader's wait for input
    // included: the writer is done, or has failed.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        slot_freed_.notify_all();
        chunk_filled_.notify_all();
        writer_wanted_.notify_all();
        lead_wanted_.notify_all();
        if (wake_ != no_handle)
            wake_up(wake_);
    }

private:
    enum class State { free, filled, converted };
    // What primary magnitude a chunk leaves to the next: that of its last record with one of its
    // own; the one carried into it, where it has no such record; or, where the worker left records
    // to the writer (a full output, a failure), what only the writer will know.
    enum class Leaves { unknown, its_own, what_it_got };
    struct Slot {
        explicit Slot(const PipelineShape& shape) : chunk(shape) {}
        Chunk chunk;
        State state = State::free;
        bool worker_done = false;   // the worker's part of the chunk is converted
        Leaves leaves = Leaves::unknown;
        char leaves_primary[field::Primary::width] = {};
        bool got_known = false;     // the primary magnitude carried into the chunk is known
        char got_primary[field::Primary::width] = {};
    };
    static constexpr std::size_t unknown = std::numeric_limits<std::size_t>::max();

    Slot& at(std::size_t k) { return *slots_[k % slots_.size()]; }

    // Whether the next chunk may be taken, under the lock: it is filled, or its range's slot is free.
    bool can_take() const
    {
        if (ranges_ == nullptr)
            return next_to_convert_ < filled_;
        return next_to_convert_ < end_ && next_to_convert_ < written_ + slots_.size();
    }
    bool converted(std::size_t k) { return k < next_to_convert_ && at(k).state == State::converted; }

    // Takes the next chunk, under the lock.
    std::size_t take()
    {
        Slot& slot = at(next_to_convert_);
        slot.worker_done = slot.got_known = false;
        return next_to_convert_++;
    }

    // Settles, under the lock, what primary magnitude is carried into each chunk in turn, as far as
    // the chunks before say what they leave; wakes the workers that wait for it.
    void settle()
    {
        bool known = false;
        for (; settled_ < next_to_convert_; ++settled_) {
            Slot& slot = at(settled_);  // taken and not written: its chunk is chunk settled_
            if (!slot.got_known) {
                std::memcpy(slot.got_primary, settled_primary_, sizeof settled_primary_);
                slot.got_known = known = true;
            }
            if (!slot.worker_done || slot.leaves == Leaves::unknown)
                break;
            if (slot.leaves == Leaves::its_own)
                std::memcpy(settled_primary_, slot.leaves_primary, sizeof settled_primary_);
        }
        if (known)
            lead_wanted_.notify_all();
    }

    // Converts chunk k, which this thread has taken (after reading its range), and says so. A worker
    // (not the writer, which must not wait for chunks after the one it writes) converts a long lead
    // too, once what is carried into the chunk is known.
    void convert_taken(std::size_t k, const Filter& filter, FastPath& fast, bool worker)
    {
        Slot& slot = at(k);
        Chunk& chunk = slot.chunk;
        if (ranges_ != nullptr)
            ranges_->fill(chunk, k);
        convert_chunk(chunk, filter, fast);
        const bool lead = worker && chunk.left_end - chunk.records_begin >= lead_bytes_;
        char got[field::Primary::width];
        {
            std::unique_lock<std::mutex> hold(mutex_);
            slot.worker_done = true;
            slot.leaves = chunk.failure || chunk.resume_at < chunk.size ? Leaves::unknown
                          : chunk.left_end >= chunk.size                 ? Leaves::what_it_got
                                                                         : Leaves::its_own;
            if (slot.leaves == Leaves::its_own)
                std::memcpy(slot.leaves_primary, chunk.records.remembered_primary().data(), sizeof got);
            settle();
            if (lead) {
                lead_wanted_.wait(hold, [&] { return stopping_ || slot.got_known; });
                if (stopping_)
                    return;
                std::memcpy(got, slot.got_primary, sizeof got);
            }
        }
        if (lead)
            convert_lead(chunk, filter, fast, std::string_view(got, sizeof got));
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            slot.state = State::converted;
        }
        writer_wanted_.notify_one();  // only the writer waits for a converted chunk
    }

    std::vector<std::unique_ptr<Slot>> slots_;
    NativeHandle wake_;
    const RangeReader* ranges_;
    std::mutex mutex_;
    std::condition_variable slot_freed_;     // the reader's
    std::condition_variable chunk_filled_;   // the workers'
    std::condition_variable writer_wanted_;  // the writer's
    std::condition_variable lead_wanted_;    // the workers' that wait to convert a lead
    std::size_t lead_bytes_;                 // a lead this long goes to a worker
    std::size_t settled_ = 0;                // chunks whose carried primary magnitude is known...
    char settled_primary_[field::Primary::width] = {' ', ' ', ' ', ' '};  // ...and the one carried on after them
    std::size_t filled_ = 0;           // chunks the reader has filled so far
    std::size_t written_ = 0;          // chunks the writer has written and given back
    std::size_t next_to_convert_ = 0;  // the next chunk a worker takes
    std::size_t end_ = unknown;        // the number of chunks, once it is known
    bool stopping_ = false;
};

// Starts the reader and the workers, each computing in the run's floating-point state, and stops
// and joins them on every way out.
class Threads {
public:
    // The threads are numbered for `starting` from `first_number` on.
    Threads(Ring& ring, const std::function<void(int)>& starting, int first_number = 0)
        : ring_(ring), starting_(starting), first_number_(first_number)
    {
    }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;
    ~Threads()
    {
        ring_.stop();
        for (std::thread& t : threads_)
            t.join();
    }
    // Starts one more thread; false when the system refuses it (a process limit, little memory).
    template <typename Work>
    bool start(Work work)
    {
        try {
            if (starting_)
                starting_(first_number_ + static_cast<int>(threads_.size()));
            threads_.emplace_back([work] {
                const FloatStateGuard float_state;
                work();
            });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

private:
    Ring& ring_;
    const std::function<void(int)>& starting_;
    int first_number_;
    std::vector<std::thread> threads_;
};

// The whole catalogue on the caller's thread, where no other thread can be had.
void convert_alone(const InputSource& input, const Filter& filter, Output& out)
{
    InputBytes bytes(input);
    LineReader lines(bytes);
    convert_catalogue(lines, filter, out);
}

}  // namespace

void convert_in_parallel(InputSource input, const Filter& filter, Output& out, const PipelineShape& wanted,
                         const std::function<void(int thread)>& starting_thread)
{
    PipelineShape shape = wanted;
    shape.chunk_bytes = std::max(shape.chunk_bytes, 2 * record_columns);  // room after a long line is shortened
    shape.output_bytes = std::max(shape.output_bytes, Output::capacity);
    const int workers = std::max(1, std::min(shape.threads, usable_cores()));
    const std::size_t slots = 2 * static_cast<std::size_t>(workers) + 2;
    if (input.size >= 0 && !input.can_block) {
        // A regular file of known size: the workers read their ranges of it themselves, and where
        // none can be started the writer does it all. The writer converts whenever it has nothing
        // to write, so it counts as one of the threads that the cores run: on two cores one worker
        // beside it took 7 % less time than two.
        const RangeReader ranges(input, shape);
        Ring ring(slots, shape, no_handle, &ranges);
        Writer writer(filter, out);
        Threads threads(ring, starting_thread, 1);  // numbered as the workers after a reader
        const int range_workers = std::max(1, std::min(workers, usable_cores() - 1));
        for (int i = 0; i < range_workers; ++i) {
            if (!threads.start([&] { ring.convert(filter); }))
                break;
        }
        ring.write(writer, filter);
        return;
    }
    // A reader waiting for a pipe is woken through a wake event (system.h): by the writer's stop, and
    // by a stop request, which may reach another thread than the reader's.
    const WakeEvent wake(input.can_block);
    if (input.can_block) {
        if (wake.handle() == no_handle)
            return convert_alone(input, filter, out);  // no reader thread that cannot be woken
        input.wake = wake.handle();
    }
    const WakeOnStop wake_on_stop(input.wake);
    Ring ring(slots, shape, input.wake);
    Reader reader(input, shape);
    Writer writer(filter, out);

    // With fewer threads than asked for, the pipeline goes on with those it has (the writer converts
    // what no worker takes), and without a reader the caller's thread does it all.
    Threads threads(ring, starting_thread);
    if (!threads.start([&] { ring.read(reader); }))
        return convert_alone(input, filter, out);
    for (int i = 0; i < workers; ++i) {
        if (!threads.start([&] { ring.convert(filter); }))
            break;
    }
    ring.write(writer, filter);
}

}  // namespace pairfold
