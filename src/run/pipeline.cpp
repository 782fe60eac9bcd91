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

// One piece of the catalogue on its way through the pipeline. Line numbers in it count from the
// chunk's start; the writer adds the lines of the chunks before.
struct Chunk {
    explicit Chunk(const PipelineShape& shape)
        : capacity(shape.chunk_bytes), input(IoBuffer::alignment + capacity + line_slack, true),
          output(shape.output_bytes)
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
        return LineReader(bytes().substr(begin, end - begin), capacity + line_slack - end);
    }
    LineReader reader(std::size_t begin = 0) const { return reader(begin, size); }

    // The reader's part.
    std::size_t capacity;
    IoBuffer input;
    std::size_t start = 0;             // where the chunk's bytes begin in `input`
    std::size_t size = 0;              // whole lines; the last one's line feed missing at the input's end
    bool first = false;                // begins with the header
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
};

// Shortens a line that has no line feed within a whole chunk to what a record can use of it, which
// gives the very same Line: carriage returns are dropped wherever they stand (the reader drops them
// all), the first 168 columns are kept, and of the rest one byte that is a blank only when all of it
// is. Returns the new length. Only the kept columns are moved, and the rest is looked at up to its
// first byte that is neither a blank nor a carriage return.
std::size_t shorten_long_line(char* line, std::size_t n)
{
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < n && kept < record_columns; ++i) {
        if (line[i] != carriage_return)
            line[kept++] = line[i];
    }
    // The rest is blank when its first byte that is neither a blank nor a carriage return is its end,
    // and counts when it holds a byte that is not a carriage return.
    const char* const rest = line + i;
    const char* const other = past_blanks(rest, line + n);
    const bool blank = other == line + n;
    const bool more = !blank || std::memchr(rest, ' ', static_cast<std::size_t>(other - rest)) != nullptr;
    if (!more)
        return kept;
    line[kept] = blank ? ' ' : 'x';
    return kept + 1;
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
            if (c.size == shape_.chunk_bytes)
                c.place(c.data(), shorten_long_line(c.data(), c.size));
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

// The worker's part of a chunk: every record from the first that has a primary magnitude of its own,
// as far as the chunk's output takes their lines.
void convert_chunk(Chunk& c, const Filter& filter, FastPath& fast)
{
    c.output.clear();
    c.failure = nullptr;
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

// Writes the chunks in file order, finishing the records each one left.
class Writer {
public:
    Writer(const Filter& filter, Output& out) : filter_(filter), out_(out) {}

    void write(const Chunk& c)
    {
        long line_number = lines_before_ + c.records_begin_line;
        convert_part(c.reader(c.records_begin, c.left_end), line_number);
        out_.write(c.output.data(), c.output.size());
        if (c.failure) {
            try {
                std::rethrow_exception(c.failure);
            } catch (Failure& failure) {
                if (failure.line() > 0)
                    failure.set_line(failure.line() + lines_before_);
                throw;
            }
        }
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

// The chunks in flight, a ring of slots in file order: the reader fills slot k % n with chunk k once
// the writer has given it back, a worker converts it, the writer writes it. One mutex guards the
// counters and states, and each role waits on a condition variable of its own, woken only by what
// it waits for: the reader by a freed slot, the workers by a filled chunk or the input's end, the
// writer by either of those or a converted chunk. Each thread holds the lock only to move a chunk
// on, never while it reads, converts or writes, and wakes the others once it has let go.
class Ring {
public:
    // `wake`, when not no_handle, is set at the stop, for a reader that waits for its input.
    Ring(std::size_t slots, const PipelineShape& shape, NativeHandle wake) : wake_(wake)
    {
        for (std::size_t i = 0; i < slots; ++i)
            slots_.push_back(std::make_unique<Slot>(shape));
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

    // A worker's loop: converts the next filled chunk, whichever it is, until none is left.
    void convert(const Filter& filter)
    {
        FastPath fast;  // this thread's memos
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                chunk_filled_.wait(hold, [&] { return stopping_ || next_to_convert_ < filled_ || next_to_convert_ >= end_; });
                if (stopping_ || next_to_convert_ >= filled_)
                    return;  // stopped, or every chunk there will be is taken
                k = next_to_convert_++;
            }
            convert_taken(k, filter, fast);
        }
    }

    // The writer's loop, on the caller's thread: writes each chunk in file order, then frees its slot.
    // While the next chunk is not converted yet, the writer converts one itself rather than wait.
    void write(Writer& writer, const Filter& filter)
    {
        for (std::size_t k = 0;; ++k) {
            Slot& slot = at(k);
            for (;;) {
                std::size_t other = 0;
                {
                    std::unique_lock<std::mutex> hold(mutex_);
                    writer_wanted_.wait(hold, [&] {
                        return k >= end_ || next_to_convert_ < filled_ || (k < filled_ && slot.state == State::converted);
                    });
                    if (k >= end_)
                        return;
                    if (k < filled_ && slot.state == State::converted)
                        break;
                    other = next_to_convert_++;
                }
                convert_taken(other, filter, writer.fast());
            }
            writer.write(slot.chunk);
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                slot.state = State::free;
            }
            slot_freed_.notify_one();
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
        if (wake_ != no_handle)
            wake_up(wake_);
    }

private:
    enum class State { free, filled, converted };
    struct Slot {
        explicit Slot(const PipelineShape& shape) : chunk(shape) {}
        Chunk chunk;
        State state = State::free;
    };
    static constexpr std::size_t unknown = std::numeric_limits<std::size_t>::max();

    Slot& at(std::size_t k) { return *slots_[k % slots_.size()]; }

    // Converts chunk k, which this thread has taken, and says so.
    void convert_taken(std::size_t k, const Filter& filter, FastPath& fast)
    {
        convert_chunk(at(k).chunk, filter, fast);
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            at(k).state = State::converted;
        }
        writer_wanted_.notify_one();  // only the writer waits for a converted chunk
    }

    std::vector<std::unique_ptr<Slot>> slots_;
    NativeHandle wake_;
    std::mutex mutex_;
    std::condition_variable slot_freed_;     // the reader's
    std::condition_variable chunk_filled_;   // the workers'
    std::condition_variable writer_wanted_;  // the writer's
    std::size_t filled_ = 0;           // chunks the reader has filled so far
    std::size_t next_to_convert_ = 0;  // the next chunk a worker takes
    std::size_t end_ = unknown;        // the number of chunks, once the reader has seen the end
    bool stopping_ = false;
};

// Starts the reader and the workers, each computing in the run's floating-point state, and stops
// and joins them on every way out.
class Threads {
public:
    Threads(Ring& ring, const std::function<void(int)>& starting) : ring_(ring), starting_(starting) {}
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
                starting_(static_cast<int>(threads_.size()));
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
    // A reader waiting for a pipe is woken through a wake event (system.h): by the writer's stop, and
    // by a stop request, which may reach another thread than the reader's.
    const WakeEvent wake(input.can_block);
    if (input.can_block) {
        if (wake.handle() == no_handle)
            return convert_alone(input, filter, out);  // no reader thread that cannot be woken
        input.wake = wake.handle();
    }
    const WakeOnStop wake_on_stop(input.wake);
    Ring ring(2 * static_cast<std::size_t>(workers) + 2, shape, input.wake);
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
