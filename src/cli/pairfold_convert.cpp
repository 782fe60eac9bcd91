// pairfold-convert: the conversion run without the window, for scripts and tests.
//
//   pairfold-convert [OPTION]... [CATALOGUE]
//
// Exit 0 with the result's name on stdout; 1 with one line on stderr when the run fails; 2 on bad usage.
// A stop (SIGINT, SIGTERM or SIGHUP; Ctrl+C on Windows) stops the run at its next buffer ("dbl.sup"
// keeps whole lines, nothing is renamed), and the program then ends as that stop would have ended
// it, printing nothing (console.h). One that comes once the result is in place stops nothing.

#include "console.h"
#include "failure.h"
#include "files.h"
#include "run.h"
#include "stop.h"
#include "system.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <getopt.h>

namespace {

// The program's one name, which every message begins with; getopt's are given it as argv[0].
char program_name[] = "pairfold-convert";
constexpr const char* program = program_name;
constexpr const char* usage = "usage: pairfold-convert [OPTION]... [CATALOGUE]\n";
// The help, its names and defaults taken from the run's own.
std::string help()
{
    using std::string;
    return "Converts a double-star catalogue (" + string(pairfold::catalogue_name) +
           " unless CATALOGUE is given) into a .sup catalogue\n"
           "in the current directory.\n"
           "\n"
           "  --sort              keep only the pairs that pass the limits below\n"
           "  --sep=TEXT          separation limit in arcseconds (default " +
           pairfold::default_separation_limit +
           "): keep a separation of at least this\n"
           "  --m1=TEXT           primary magnitude limit (default " +
           pairfold::default_primary_limit +
           "): keep a primary magnitude of at most this\n"
           "  --m2=TEXT           secondary magnitude limit (default " +
           pairfold::default_secondary_limit +
           "): keep a secondary magnitude of at most this\n"
           "  -C, --directory=DIR work in DIR: read a relative CATALOGUE and write the results there;\n"
           "                      each -C is taken relative to the one before\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "A CATALOGUE of - is standard input (./- is a file of that name).\n"
           "The lines go to " + string(pairfold::intermediate_name) +
           ", which is then renamed to Pairfold.sup, or to Pairfold_<sep>s_<m1>x<m2>.sup\n"
           "with --sort; the result's name is printed. The limits are read on every run, with or without --sort.\n";
}

int bad_usage(const std::string& why)
{
    if (!why.empty())
        write_error(std::string(program) + ": " + why + "\n");
    write_error(std::string(usage) + "Try '" + program + " --help' for more information.\n");
    return 2;
}

// One line on stderr: the program, then the file or catalogue line the failure concerns, then why.
int report(const std::exception& failure, const std::string& catalogue)
{
    std::string line = std::string(program) + ": ";
    if (const auto* f = dynamic_cast<const pairfold::Failure*>(&failure)) {
        if (f->line() > 0)
            line += catalogue + ":" + std::to_string(f->line()) + ": ";
        else if (f->names_a_file())
            line += (f->file_name().empty() ? "''" : f->file_name()) + ": ";  // an empty name quoted, as GNU tools do
    }
    line += pairfold::display_text_of(failure) + "\n";
    write_error(line);
    return 1;
}

// What was written to stdout must reach it: a full disk or a closed pipe is a failure, as with any file.
int finish(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        write_error(std::string(program) + ": standard output: " + pairfold::file_error_text(output_error()) + ".\n");
        return 1;
    }
    return status;
}

}  // namespace

int convert_main(int argc, char** argv)
{
    prepare_console();

    enum { sort = 1, sep, m1, m2, show_help, show_version };
    static const option options[] = {
        {"sort", no_argument, nullptr, sort},
        {"sep", required_argument, nullptr, sep},
        {"m1", required_argument, nullptr, m1},
        {"m2", required_argument, nullptr, m2},
        {"directory", required_argument, nullptr, 'C'},
        {"help", no_argument, nullptr, show_help},
        {"version", no_argument, nullptr, show_version},
        {nullptr, 0, nullptr, 0},
    };
    // getopt names the program by argv[0], the path as it was typed: it gets the program's one name,
    // so that every message begins the same. The copy is also what getopt may reorder.
    name_the_program(program_name);
    std::vector<char*> arguments{program_name};
    if (argc > 1)
        arguments.insert(arguments.end(), argv + 1, argv + argc);
    argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();

    pairfold::RunInputs inputs;
    std::vector<const char*> directories;
    opterr = 1;  // getopt says what is wrong with an option, in the usual words
    for (int c; (c = getopt_long(argc, argv, "C:", options, nullptr)) != -1;) {
        switch (c) {
        case sort:
            inputs.sort = true;
            break;
        case sep:
            inputs.separation_limit = optarg;
            break;
        case m1:
            inputs.primary_limit = optarg;
            break;
        case m2:
            inputs.secondary_limit = optarg;
            break;
        case 'C':
            directories.push_back(optarg);
            break;
        case show_help:
            std::printf("%s%s", usage, help().c_str());
            return finish(0);
        case show_version:
            std::printf("%s %s\n", program, PAIRFOLD_VERSION);
            return finish(0);
        default:
            return bad_usage("");
        }
    }
    if (argc - optind > 1)
        return bad_usage(std::string("more than one catalogue: '") + argv[optind] + "' and '" + argv[optind + 1] + "'");
    if (optind < argc)
        inputs.catalogue = argv[optind];
    inputs.standard_input = inputs.catalogue == "-";  // "./-" is a file of that name
    const std::string shown = inputs.standard_input ? pairfold::standard_input_name : inputs.catalogue;

    // The folder first, before anything else is read or written.
    for (const char* directory : directories) {
        if (const int error = pairfold::enter_folder(directory); error != 0)
            return report(pairfold::file_failure(error, directory), shown);
    }
    // Output redirected into dbl.sup or the result would put the printed name into the result, or
    // publish the shell's file: refused as that file being open for writing elsewhere, which it is.
    for (const std::string& name : {std::string(pairfold::intermediate_name), pairfold::final_name(inputs)}) {
        if (pairfold::standard_output_is(name.c_str()))
            return report(pairfold::sharing_violation(name), shown);
    }
    try {
        catch_stop_signals();
        // A stop signal that comes after the run's last look, its result already in place, is too late
        // to stop it: the run is reported as done, so that ending by a signal always means no rename.
        const std::string name = pairfold::run_conversion(inputs);
        std::printf("%s\n", name.c_str());
        return finish(0);
    } catch (const pairfold::Stopped&) {
        end_by_stop();
    } catch (const std::exception& failure) {
        if (stop_was_asked())
            end_by_stop();
        return report(failure, shown);
    }
}
