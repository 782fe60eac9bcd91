#include "run.h"

#include "failure.h"
#include "files.h"
#include "float_state.h"
#include "line_reader.h"
#include "output_line.h"
#include "record.h"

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
    const double separation_limit = read_number(in.separation_limit, TextOrigin::Limit);
    const double primary_limit = read_number(in.primary_limit, TextOrigin::Limit);
    const double secondary_limit = read_number(in.secondary_limit, TextOrigin::Limit);

    InputFile input(catalogue_name);
    OutputFile output(intermediate_name, input);
    LineReader reader(input.fd());
    Line line;
    reader.read_line(line);  // the header
    long line_number = 1;

    RecordReader records;
    do {
        reader.read_line(line);
        ++line_number;
        if (line.blank)
            continue;  // an empty or all-blank line is not a record
        try {
            const Record& r = records.take_apart(line);
            const bool keep = !in.sort || !(separation_limit > r.separation_value ||
                                            r.primary_value > primary_limit ||
                                            r.secondary_value > secondary_limit);
            if (keep) {
                char* const place = output.reserve(max_output_line + 2);
                const std::size_t n = build_output_line(r, place);
                place[n] = '\r';
                place[n + 1] = '\n';
                output.commit(n + 2);
            }
        } catch (Failure& failure) {
            if (failure.kind() != FailureKind::File)
                failure.set_line(line_number);
            throw;
        }
    } while (!reader.at_end());

    input.close();
    output.close();

    std::string name = final_name(in);
    if (std::rename(intermediate_name, name.c_str()) != 0)
        throw Failure::file(errno);
    return name;
}

}  // namespace pairfold
