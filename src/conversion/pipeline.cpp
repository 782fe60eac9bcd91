#include "pipeline.h"

#include "failure.h"
#include "line_reader.h"
#include "record.h"

#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace pairfold {

namespace {

constexpr char line_feed = '\n';
constexpr char carriage_return = '\r';
constexpr char end_of_file_mark = 26;

// A chunk's output: room for chunk_lines of the longest line, which its lines can never exceed.
class ChunkOutput final : public Output {
public:
    explicit ChunkOutput(std::size_t lines) : capacity_(lines * (max_output_line + 2)), bytes_(new char[capacity_]) {}

    char* reserve(std::size_t n) override
    {
        if (capacity_ - used_ < n)
            throw std::logic_error("a chunk's output outgrew its bound");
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
    std::unique_ptr<char[]> bytes_;
    std::size_t used_ = 0;
};

// One piece of the catalogue on its way through the pipeline. Line numbers in it count from the
// chunk's start; the writer adds the lines of the chunks before.
struct Chunk {
    explicit Chunk(const PipelineShape& shape) : input(new char[shape.chunk_bytes]), output(shape.chunk_lines) {}

    std::string_view bytes() const { return {input.get(), size}; }

    // The reader's part.
    std::unique_ptr<char[]> input;
    std::size_t size = 0;              // whole lines; the last one's line feed missing at the input's end
    bool first = false;                // begins with the header
    std::exception_ptr read_failure;   // the input failed after these lines

    // The worker's part.
    std::size_t records_begin = 0;     // after the header
    long records_begin_line = 0;
    std::size_t left_end = 0;          // the records before here are left to the writer
    long left_end_line = 0;
    long lines = 0;                    // in the chunk, when it has no failure
    RecordReader records;              // after the worker's last record
    ChunkOutput output;
    std::exception_ptr failure;        // the first failure of the worker's records
};

// Shortens a line that has no line feed within a whole chunk to what a record can use of it, which
// gives the very same Line: carriage returns are dropped wherever they stand (the reader drops them
// all), the first 168 columns are kept, and of the rest one byte that is a blank only when all of it
// is. Returns the new length.
std::size_t shorten_long_line(char* line, std::size_t n)
{
    char* const end = std::remove(line, line + n, carriage_return);
    n = static_cast<std::size_t>(end - line);
    if (n <= record_columns)
        return n;
    const bool blank_rest = std::all_of(line + record_columns, end, [](char c) { return c == ' '; });
    line[record_columns] = blank_rest ? ' ' : 'x';
    return record_columns + 1;
}

// Cuts the catalogue into chunks of whole lines, in file order.
class Reader {
public:
    Reader(int fd, const PipelineShape& shape) : fd_(fd), shape_(shape), tail_(new char[shape.chunk_bytes]) {}

    // Fills `c` with the next lines; false when there are none left.
    bool next(Chunk& c)
    {
        if (finished_)
            return false;
        c.first = first_;
        first_ = false;
        c.read_failure = nullptr;
        std::memcpy(c.input.get(), tail_.get(), tail_size_);
        c.size = tail_size_;
        tail_size_ = 0;
        for (;;) {
            while (!at_end_ && c.size < shape_.chunk_bytes)
                fill(c);
            const std::size_t cut = end_of_lines(c);
            if (cut > 0) {
                tail_size_ = c.size - cut;
                std::memcpy(tail_.get(), c.input.get() + cut, tail_size_);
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
            c.size = shorten_long_line(c.input.get(), c.size);
        }
    }

private:
    // Reads into the chunk's free room. The end of the file, a byte 26 or a failed read ends the input.
    void fill(Chunk& c)
    {
        char* const room = c.input.get() + c.size;
        ssize_t got = 0;
        do {
            got = ::read(fd_, room, shape_.chunk_bytes - c.size);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            failure_ = std::make_exception_ptr(Failure::file(errno));
            at_end_ = true;
            return;
        }
        if (got == 0)
            at_end_ = true;
        auto n = static_cast<std::size_t>(got);
        if (const void* mark = std::memchr(room, end_of_file_mark, n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(mark) - room);
            at_end_ = true;
        }
        c.size += n;
    }

    // The end of the chunk's last whole line within chunk_lines lines, or 0 when it holds none.
    std::size_t end_of_lines(const Chunk& c) const
    {
        const char* const start = c.input.get();
        std::size_t end = 0;
        for (std::size_t lines = 0; lines < shape_.chunk_lines; ++lines) {
            const void* feed = std::memchr(start + end, line_feed, c.size - end);
            if (feed == nullptr)
                break;
            end = static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1;
        }
        return end;
    }

    int fd_;
    const PipelineShape& shape_;
    std::unique_ptr<char[]> tail_;  // the bytes after the last cut, which begin the next chunk
    std::size_t tail_size_ = 0;
    bool first_ = true;
    bool at_end_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
};

// The worker's part of a chunk: every record from the first that has a primary magnitude of its own.
void convert_chunk(Chunk& c, const Filter& filter)
{
    c.output.clear();
    c.failure = nullptr;
    try {
        LineReader lines(c.bytes());
        Line line;
        long n = 0;
        if (c.first && lines.read_line(line))
            n = 1;  // the header
        c.records_begin = c.left_end = lines.consumed();
        c.records_begin_line = c.left_end_line = n;
        while (lines.read_line(line) && !has_primary(line)) {
            c.left_end = lines.consumed();
            c.left_end_line = ++n;
        }
        LineReader rest(c.bytes().substr(c.left_end));
        c.lines = c.left_end_line;
        c.records = RecordReader();
        for_each_record(rest, c.records, c.lines, [&](const Record& r) { write_if_kept(r, filter, c.output); });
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
        LineReader left(c.bytes().substr(c.records_begin, c.left_end - c.records_begin));
        long line_number = lines_before_ + c.records_begin_line;
        for_each_record(left, carried_, line_number, [&](const Record& r) { write_if_kept(r, filter_, out_); });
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
        if (c.read_failure)
            std::rethrow_exception(c.read_failure);
        if (c.left_end < c.size)
            carried_ = c.records;  // the chunk's own records came last: their primary magnitude goes on
        lines_before_ += c.lines;
    }

private:
    const Filter& filter_;
    Output& out_;
    RecordReader carried_;   // holds the primary magnitude carried from the chunks before
    long lines_before_ = 0;
};

// The chunks not in the pipeline at the moment. The reader takes one, the writer gives it back.
class ChunkPool {
public:
    ChunkPool(std::size_t n, const PipelineShape& shape)
    {
        for (std::size_t i = 0; i < n; ++i) {
            all_.push_back(std::make_unique<Chunk>(shape));
            free_.push_back(all_.back().get());
        }
    }
    Chunk* take()
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        Chunk* c = free_.back();  // one is free whenever the pipeline asks: a chunk per token
        free_.pop_back();
        return c;
    }
    void give_back(Chunk* c)
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        free_.push_back(c);
    }

private:
    std::vector<std::unique_ptr<Chunk>> all_;
    std::vector<Chunk*> free_;
    std::mutex mutex_;
};

}  // namespace

void convert_in_parallel(int fd, const Filter& filter, Output& out, const PipelineShape& wanted)
{
    PipelineShape shape = wanted;
    shape.chunk_bytes = std::max(shape.chunk_bytes, 2 * record_columns);  // room after a long line is shortened
    shape.chunk_lines = std::max<std::size_t>(shape.chunk_lines, 1);
    const int threads = std::max(1, std::min(shape.threads, tbb::info::default_concurrency()));
    const auto tokens = static_cast<std::size_t>(2 * threads);
    ChunkPool pool(tokens, shape);
    Reader reader(fd, shape);
    Writer writer(filter, out);

    tbb::task_group_context context;
    context.capture_fp_settings();  // the run's state, which the guard has set, for every thread
    tbb::task_arena arena(threads);
    arena.execute([&] {
        tbb::parallel_pipeline(
            tokens,
            tbb::make_filter<void, Chunk*>(tbb::filter_mode::serial_in_order,
                                           [&](tbb::flow_control& control) -> Chunk* {
                                               Chunk* c = pool.take();
                                               if (reader.next(*c))
                                                   return c;
                                               pool.give_back(c);
                                               control.stop();
                                               return nullptr;
                                           }) &
                tbb::make_filter<Chunk*, Chunk*>(tbb::filter_mode::parallel,
                                                 [&](Chunk* c) {
                                                     convert_chunk(*c, filter);
                                                     return c;
                                                 }) &
                tbb::make_filter<Chunk*, void>(tbb::filter_mode::serial_in_order,
                                               [&](Chunk* c) {
                                                   writer.write(*c);
                                                   pool.give_back(c);
                                               }),
            context);
    });
}

}  // namespace pairfold
