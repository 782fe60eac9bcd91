/*
 * Converts one catalogue: reads the limits into a Filter, streams the records through
 * write_if_kept into an output under the intermediate name, then renames that to what final_name
 * builds. The rename comes last, after both files are closed, so a run that throws earlier leaves
 * a file already under the final name as it was.
 */
#include "run.h"

#include "convert.h"
#include "decimal.h"
#include "failure.h"
#include "files.h"
#include "float_state.h"
#include "line_reader.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace pairfold {

namespace {

// A limit text goes into the name up to its first byte 0, so the name never holds one.
std::string_view up_to_nul(const std::string& text)
{
    return std::string_view(text).substr(0, text.find('\0'));
}

}  // namespace

// Limits "5", "8" and "10" give "Pairfold_5s_8x10.sup": the texts go in as they were given, not as
// the numbers read from them.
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

std::string run_conversion(const RunInputs& in)
{
    const FloatStateGuard float_state;
    Filter filter;
    filter.on = in.sort;
    // The limits are read even when sort is off, and before any file is opened, so a text that
    // read_number refuses ends the run first.
    filter.separation = read_number(in.separation_limit, TextOrigin::Limit);
    filter.primary = read_number(in.primary_limit, TextOrigin::Limit);
    filter.secondary = read_number(in.secondary_limit, TextOrigin::Limit);
    const std::string name = final_name(in);

    InputFile input(in.catalogue);
    if (input.is_named(name.c_str()))
        throw Failure::file(EACCES, name);  // the rename would replace the catalogue
    OutputFile output(intermediate_name, input);
    LineReader reader(input.fd());
    try {
        Line header;
        reader.read_line(header);
        long line_number = 1;
        RecordReader records;
        for_each_record(reader, records, line_number, [&](const Record& r) { write_if_kept(r, filter, output); });
    } catch (Failure& failure) {
        // A failure that already carries a file name keeps it.
        if (failure.kind() == FailureKind::File && failure.file_name().empty())
            failure.set_file_name(input.name());  // a failed read
        throw;
    }

    input.close();
    output.close();

    if (std::rename(intermediate_name, name.c_str()) != 0)
        throw Failure::file(errno, errno == ENOENT ? intermediate_name : name);
    return name;
}

}  // namespace pairfold
