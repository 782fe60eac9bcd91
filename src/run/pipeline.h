// The conversion of a large catalogue on a few threads, giving exactly the bytes, the failure and the
// failure's line number that convert_catalogue (record_loop.h) gives on one thread.
//
// Who cuts: a regular file of known size (InputSource::size) is cut into ranges of `chunk_bytes`,
// and each worker reads the ranges it takes itself, at their offsets (read_at), several at once; a
// chunk then holds the lines that start in its range, the last one read on past the range's end.
// Any other input (a pipe, a FIFO, standard input) has one reader, in file order, which reads it into
// chunks of whole lines, cut at line feeds only, each at most `chunk_bytes` long and handed on as
// soon as a read returns short (a pipe whose producer pauses), the bytes after the last line feed
// carried to the next. Either way a byte 26 ends the input there, and a line that does not end
// within what has been read is shortened to what a record can use of it: its first 168 columns,
// carriage returns dropped, and one byte that says whether the rest is blank.
//
// Who converts: workers, several chunks at once, take each chunk's records apart and build their
// output lines into the chunk's own output buffer. A record with a blank primary magnitude takes the
// one of the record before it, which may stand in an earlier chunk: so a worker leaves the records
// before its chunk's first non-blank primary magnitude to the writer. It leaves the writer the rest
// of its chunk, too, when the output buffer is full (only many short lines fill it).
//
// Who writes: one writer, in file order, converts the records each chunk left it, with the primary
// magnitude carried from the chunks before, then writes the chunk's output; it counts the lines, so
// that a failure gets its line number in the whole catalogue. While the next chunk is not converted
// yet, the writer converts one itself, as a worker would.
//
// Threads: the reader, if any, and the workers (at most `threads`, and no more than the cores this
// process may run on) are threads of their own, started for one call and joined before it returns;
// the writer is the caller's thread. Each computes in the run's floating-point state (float_state.h).
// Where the system refuses a thread, the pipeline goes on with those it has; without a reader, the
// caller's thread converts the whole catalogue, as convert_catalogue does, and without a worker the
// writer reads and converts every range itself.
//
// What bounds memory: a fixed ring of 2 * workers + 2 chunks, each with an input buffer of
// chunk_bytes (and a little more, for a range's last line), an output buffer of output_bytes and a
// piece of a quarter chunk that a range's long last line is read on in. The reader waits for a free
// chunk, and a worker takes a range only once its chunk is free, so nothing grows with the catalogue
// or with a line's length.
//
// How a failure stops it: a failed read or a bad record is kept in its chunk, as data, with the
// lines before it (a later range that fails first waits for its turn); only the writer throws, when
// it reaches that chunk in file order, after handing every line before the failure to the output.
// Its exception, or one of the output's, stops the reader and the workers at their next wait, a
// reader waiting for input included (through the ring's own wake event, system.h), joins them and
// leaves convert_in_parallel on the caller's thread. The run then writes out what the output holds
// (run.h), so that the same failure is reported whatever the buffer sizes.
#pragma once

#include "record_loop.h"
#include "system.h"

#include <cstddef>
#include <functional>

namespace pairfold {

struct PipelineShape {
    std::size_t chunk_bytes = std::size_t{256} * 1024;   // at least 2 * record_columns
    std::size_t output_bytes = std::size_t{256} * 1024;  // at least Output::capacity; real
                                                         // catalogues give about half their size
    int threads = 4;  // at most; fewer where fewer cores are there to run them
};

// Converts the catalogue read from `input` (header first) into `out`, as convert_catalogue does.
// `starting_thread` is a test's hook (hooks.h), called before each thread starts.
void convert_in_parallel(InputSource input, const Filter& filter, Output& out, const PipelineShape& shape = {},
                         const std::function<void(int thread)>& starting_thread = {});

}  // namespace pairfold
