// The moments of a run that tests step into, for what no outside event can be timed to hit: another
// program renaming "dbl.sup" away between its open and its lock, a look at the locks while they are
// held, a system that refuses a thread. A real run has none: run_conversion(inputs) (run.h) is this
// overload with empty hooks. Each is called on the run's own thread, the thread hook on the thread
// that starts the pipeline's threads.
#pragma once

#include <functional>
#include <string>

namespace pairfold {

struct RunInputs;  // run.h

struct RunHooks {
    std::function<void()> output_opened;  // "dbl.sup" is open, not yet locked or checked
    std::function<void()> files_ready;    // both files open and locked, nothing read yet
    std::function<void()> output_closed;  // "dbl.sup" written and closed, its lock still held, not yet renamed
    // The pipeline is about to start its thread `thread`, numbered from 0 (the reader, then the
    // workers); throwing std::system_error plays a system that refuses it.
    std::function<void(int thread)> starting_thread;
    // The pipeline for a large catalogue even where this process may use only one core (and so
    // would convert on its own thread), for the tests of the pipeline on any machine.
    bool pipeline_on_one_core = false;
};

std::string run_conversion(const RunInputs& inputs, const RunHooks& hooks);

}  // namespace pairfold
