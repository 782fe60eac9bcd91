// The per-record work of a run, written once for every caller: the run, the pipeline, the fuzzer and
// the tests.
//
// for_each_record reads lines, skips the empty and all-blank ones, takes every other one apart and
// hands its Record on; write_if_kept applies the filter and writes the record's output line with its
// line end; convert_catalogue does both for a whole catalogue after its header. A record's failure
// leaves with its line number (the header is line 1).
#pragma once

#include "failure.h"
#include "line_reader.h"
#include "output.h"
#include "output_line.h"
#include "record.h"

#include <string>

namespace pairfold {

// The filter: with it on, a record is kept when its separation is at least the separation limit and
// both magnitude values are at most their limits (equal values pass). With it off, every record is.
struct Filter {
    bool on = false;
    double separation = 0;
    double primary = 0;
    double secondary = 0;

    bool keeps(const Record& r) const
    {
        return !on || !(separation > r.separation_value || r.primary_value > primary || r.secondary_value > secondary);
    }
};

// Reads lines from `reader` until its input ends; `line_number` is the number of the line read last
// and counts on from there. Each Record is handed to `use` while its line is still current.
template <typename Use>
void for_each_record(LineReader& reader, RecordReader& records, long& line_number, Use&& use)
{
    Line line;
    while (reader.read_line(line)) {
        ++line_number;
        if (line.blank)
            continue;  // an empty or all-blank line is not a record
        const Record* record = nullptr;
        try {
            record = &records.take_apart(line);
        } catch (Failure& failure) {
            failure.set_line(line_number);
            throw;
        }
        use(*record);
    }
}

// Writes the record's output line and CR LF to `out` when the filter keeps it. `out` is an Output, or
// has the same reserve and commit (the fuzzer's checker).
template <typename Out>
void write_if_kept(const Record& record, const Filter& filter, Out& out)
{
    static_assert(Out::capacity >= max_output_line + 2, "the output's buffer holds the longest line");
    if (!filter.keeps(record))
        return;
    char* const place = out.reserve(max_output_line + 2);
    const std::size_t n = build_output_line(record, place);
    place[n] = '\r';
    place[n + 1] = '\n';
    out.commit(n + 2);
}

// The whole conversion of a catalogue, done in order on this thread: the header is thrown away and
// every record after it is converted. This is the reference that the pipeline (pipeline.h) matches.
template <typename Out>
void convert_catalogue(LineReader& reader, const Filter& filter, Out& out)
{
    Line header;
    reader.read_line(header);
    long line_number = 1;
    RecordReader records;
    for_each_record(reader, records, line_number, [&](const Record& r) { write_if_kept(r, filter, out); });
}

}  // namespace pairfold
