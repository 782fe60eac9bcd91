// The conversion run: the whole work of the program, in the current working directory.
//
// The run's machinery, the library src/run, over the catalogue's rules (src/catalogue, whose top is
// record_loop.h), and how its pieces meet. run_conversion reads the three limit texts
// (read_number), opens the catalogue and the intermediate file (files.h: files_posix.cpp,
// files_win32.cpp, with their locks), and feeds the catalogue's bytes to the per-record loop: on
// this thread through InputBytes (system.h: reading an input that may block, a stop waking its
// wait), or on a few threads through the pipeline (pipeline.h) for a large catalogue. It then
// checks that the catalogue did not change, flushes the result to the disk and renames it. A
// stop (stop.h) is a signal's request that every wait and step looks at; the floating-point state
// is the run's own for its whole length (float_state.h); the tests step into its moments through
// hooks.h. Nothing outlives the run. Failures are pairfold::Failure exceptions (failure.h), those
// of the system made from its error numbers by the system layer.
#pragma once

#include <string>

namespace pairfold {

inline constexpr const char* catalogue_name = "SAC_DSTARS.txt";
inline constexpr const char* intermediate_name = "dbl.sup";
// The limits a run takes unless given others: arcseconds, and the two magnitudes.
inline constexpr const char* default_separation_limit = "2.3";
inline constexpr const char* default_primary_limit = "9";
inline constexpr const char* default_secondary_limit = "9";

struct RunInputs {
    std::string catalogue = catalogue_name;  // a path, from the current directory when relative
    bool standard_input = false;             // read standard input instead, named "standard input"
    std::string separation_limit = default_separation_limit;  // texts exactly as typed, UTF-8
    std::string primary_limit = default_primary_limit;
    std::string secondary_limit = default_secondary_limit;
    bool sort = false;  // the filter switch
};

// Converts the catalogue (by default "SAC_DSTARS.txt") into "dbl.sup" in the current directory, then
// renames that to the final name, which it returns: "Pairfold.sup" with the filter off,
// "Pairfold_<sep>s_<m1>x<m2>.sup" with it on, each limit text as given up to its first byte 0.
//
// With the filter on, a record is written when its separation is at least the separation limit and
// both magnitude values are at most their limits. The limits are read on every run, filter on or off.
//
// Throws Failure at the first fault and does no later step: a bad limit text touches no file; a
// catalogue that cannot be opened creates no "dbl.sup"; once "dbl.sup" is open, every line before the
// fault is written to it before the fault is reported, and when that write fails, its failure is the
// one reported, since it concerns earlier lines; "dbl.sup" always ends with a whole line. The final
// name is touched only by the last step, one atomic rename, whose failure is reported too. A record's
// failure carries its line number, a file failure the name of its file. A catalogue that another
// program changed while it was read (a regular file whose size or modification time moved) fails the
// run at its end. Any other exception (std::bad_alloc) leaves the same way, with the lines before it
// in "dbl.sup". A stop request (stop.h) leaves with Stopped at the next buffer, before the rename,
// and writes nothing more.
//
// Files are shared between runs by the rules of files.h: a second run in the same folder is refused
// (the system's sharing violation), and neither "dbl.sup" nor the result ever replaces or empties the catalogue. The
// run computes in its own floating-point state (float_state.h) and gives the caller's back.
//
// Streams through fixed buffers, on this thread for a catalogue under 4 MiB and through the pipeline
// for a larger one (or one whose size is not known); memory does not grow with the catalogue. The
// call returns only when the run is over, on this thread, in either case.
std::string run_conversion(const RunInputs& inputs);

// The result's name for these inputs.
std::string final_name(const RunInputs& inputs);

}  // namespace pairfold
