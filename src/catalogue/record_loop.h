// The catalogue's rules, the library src/catalogue, and how its pieces meet; this is its top.
//
// Bytes go in, in memory: a LineReader (line_reader.h) cuts them into lines, from bytes it is
// handed whole or from a ByteSource a piece at a time (the run's reader of a file, a pipe or
// standard input), its common case found by the line-end pass (line_end.h); the layout (layout.h)
// says where each field stands. Lines and typed failures come out: for each record line the fast
// path (fast_path.h) writes the .sup line where it takes the line, else the plain path takes the
// record apart (record.h: the numbers read by decimal.h, the remembered primary magnitude kept
// from line to line), the filter (filter.h) decides, and the line is written (sup_line.h, whose
// sup::line is the one description both paths write by) into an Output (output.h). Every failure
// is a Failure (failure.h), worded there. The library knows no handle, stop, lock, thread or hook:
// the run (src/run) brings the bytes, the output file and the threads.
//
// The per-record work, written once for every caller: the run, the pipeline, the fuzzer and the
// tests. convert_records reads lines, skips the empty and all-blank ones and converts every other
// one, by the fast path where it takes the line, else by the plain path. convert_catalogue does it
// for a whole catalogue after its header. A record's failure leaves with its line number (the
// header is line 1).
#pragma once

#include "failure.h"
#include "fast_path.h"
#include "filter.h"
#include "line_reader.h"
#include "output.h"
#include "sup_line.h"
#include "record.h"

#include <string>

namespace pairfold {

// The plain path's output for a record taken apart: its line and CR LF at `place`, which has room for
// max_output_line + 2 bytes, when the filter keeps it. Returns their length, or 0.
inline std::size_t write_if_kept(const Record& record, const Filter& filter, char* place)
{
    if (!filter.keeps(record))
        return 0;
    const std::size_t n = build_output_line(record, place);
    place[n] = '\r';
    place[n + 1] = '\n';
    return n + 2;
}

// Converts the lines read from `reader` until its input ends: each record line the fast path takes,
// or else the plain path, which takes the record apart and writes its line when the filter keeps it.
// `line_number` is the number of the line read last and counts on from there; `after_each` is called
// after each record (the pipeline notes how far its output goes).
template <typename Out, typename After>
void convert_records(LineReader& reader, RecordReader& records, FastPath& fast, long& line_number,
                     const Filter& filter, Out& out, After&& after_each)
{
    static_assert(Out::capacity >= Output::capacity, "the output's buffer holds the longest line and its slack");
    Line line;
    for (;;) {
        line_number += reader.skip_blank_lines();  // not records: only counted
        if (!reader.read_line(line))
            break;
        ++line_number;
        if (line.blank)
            continue;  // an empty or all-blank line is not a record
        char* const place = out.reserve(Output::capacity);
        std::size_t n = fast.convert(line, records, filter, place);
        if (n == FastPath::handed_back) {
            try {
                n = write_if_kept(records.take_apart(line), filter, place);
            } catch (Failure& failure) {
                failure.set_line(line_number);
                throw;
            }
        }
        out.commit(n);
        after_each();
    }
}

template <typename Out>
void convert_records(LineReader& reader, RecordReader& records, FastPath& fast, long& line_number,
                     const Filter& filter, Out& out)
{
    convert_records(reader, records, fast, line_number, filter, out, [] {});
}

// The whole conversion of a catalogue, done in order on this thread: the header is thrown away and
// every record after it is converted. This is the reference that the pipeline (pipeline.h) matches.
template <typename Out>
void convert_catalogue(LineReader& reader, const Filter& filter, Out& out, FastPath& fast)
{
    Line header;
    reader.read_line(header);
    long line_number = 1;
    RecordReader records;
    convert_records(reader, records, fast, line_number, filter, out);
}

template <typename Out>
void convert_catalogue(LineReader& reader, const Filter& filter, Out& out)
{
    FastPath fast;
    convert_catalogue(reader, filter, out, fast);
}

}  // namespace pairfold
