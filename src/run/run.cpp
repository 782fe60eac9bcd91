#include "run.h"

#include "record_loop.h"
#include "decimal.h"
#include "failure.h"
#include "files.h"
#include "float_state.h"
#include "hooks.h"
#include "line_reader.h"
#include "pipeline.h"
#include "stop.h"
#include "system.h"

#include <string_view>

namespace pairfold {

namespace {

// Threads pay off from a catalogue of some size on; one whose size is not known (a pipe) counts as large.
constexpr long long parallel_from = 4LL * 1024 * 1024;

// A limit text goes into the name up to its first byte 0, so the name never holds one.
std::string_view up_to_nul(const std::string& text)
{
    return std::string_view(text).substr(0, text.find('\0'));
}

}  // namespace

std::string final_name(const RunInputs& in)
{
    if (!in.sort)
        return "Pairfold.sup";
    std::string name = "Pairfold_";
    name.append(up_to_nul(in.separation_limit)).append("s_");
    name.append(up_to_nul(in.primary_limit)).append("x");
    name.append(up_to_nul(in.secondary_limit)).append(".sup");
    return name;
}

std::string run_conversion(const RunInputs& in) { return run_conversion(in, RunHooks{}); }

std::string run_conversion(const RunInputs& in, const RunHooks& hooks)
{
    const FloatStateGuard float_state;
    Filter filter;
    filter.on = in.sort;
    filter.separation = read_number(in.separation_limit, TextOrigin::Limit);
    filter.primary = read_number(in.primary_limit, TextOrigin::Limit);
    filter.secondary = read_number(in.secondary_limit, TextOrigin::Limit);
    const std::string name = final_name(in);

    InputFile input = in.standard_input ? InputFile(StandardInput{}) : InputFile(in.catalogue);
    if (input.is_named(name.c_str()))
        throw file_failure(access_denied_error, name);  // the rename would replace the catalogue
    OutputFile output(intermediate_name, input, hooks.output_opened);
    if (hooks.files_ready)
        hooks.files_ready();
    const InputSource source = input.source();
    try {
        // On one core the pipeline's threads would only take turns, at the cost of handing chunks
        // over: a file is converted on this thread. (A pipe keeps the pipeline, whose reader a stop
        // wakes while it waits for input.)
        const bool small = input.size() >= 0 && input.size() < parallel_from;
        const bool one_core = input.size() >= 0 && usable_cores() == 1 && !hooks.pipeline_on_one_core;
        if (small || one_core) {
            InputBytes bytes(source);
            LineReader reader(bytes);
            convert_catalogue(reader, filter, output);
        } else {
            convert_in_parallel(source, filter, output, PipelineShape{}, hooks.starting_thread);
        }
        input.check_unchanged();
        input.close();  // a failed close is a failed read: what was converted is written all the same
    } catch (const Stopped&) {
        throw;  // a stop writes nothing more
    } catch (Failure& failure) {
        if (failure.kind() == FailureKind::File && !failure.names_a_file())
            failure.set_file_name(input.name());  // a failed read
        output.flush();  // the lines before the failure; a failed write of them is the one reported
        throw;
    } catch (...) {
        output.flush();
        throw;
    }

    output.close();
    if (hooks.output_closed)
        hooks.output_closed();
    stop_if_requested();  // the last moment a stop keeps the earlier result

    output.publish(name);
    return name;
}

}  // namespace pairfold
