// pairfold-convert: the conversion run without the window, for scripts and tests.
//
//   pairfold-convert [OPTION]... [CATALOGUE]
//
// Exit 0 with the result's name on stdout; 1 with one line on stderr when the run fails; 2 on bad usage.
// SIGINT, SIGTERM and SIGHUP stop the run at its next buffer ("dbl.sup" keeps whole lines, nothing is
// renamed) and then end the program by that same signal, as shells expect, printing nothing. One
// that comes once the result is in place no longer stops anything.

#include "failure.h"
#include "run.h"
#include "stop.h"
#include "system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr const char* program = "pairfold-convert";
constexpr const char* usage = "usage: pairfold-convert [OPTION]... [CATALOGUE]\n";
constexpr const char* help =
    "Converts a double-star catalogue (SAC_DSTARS.txt unless CATALOGUE is given) into a .sup catalogue\n"
    "in the current directory.\n"
    "\n"
    "  --sort              keep only the pairs that pass the limits below\n"
    "  --sep=TEXT          separation limit in arcseconds (default 2.3): keep a separation of at least this\n"
    "  --m1=TEXT           primary magnitude limit (default 9): keep a primary magnitude of at most this\n"
    "  --m2=TEXT           secondary magnitude limit (default 9): keep a secondary magnitude of at most this\n"
    "  -C, --directory=DIR work in DIR: read a relative CATALOGUE and write the results there;\n"
    "                      each -C is taken relative to the one before\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "The lines go to dbl.sup, which is then renamed to Pairfold.sup, or to Pairfold_<sep>s_<m1>x<m2>.sup\n"
    "with --sort; the result's name is printed. The limits are read on every run, with or without --sort.\n";

int bad_usage(const std::string& why)
{
    if (!why.empty())
        std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    std::fprintf(stderr, "%sTry '%s --help' for more information.\n", usage, program);
    return 2;
}

// One line on stderr: the program, then the file or catalogue line the failure concerns, then why.
int report(const std::exception& failure, const std::string& catalogue)
{
    std::string line = std::string(program) + ": ";
    if (const auto* f = dynamic_cast<const pairfold::Failure*>(&failure)) {
        if (f->line() > 0)
            line += catalogue + ":" + std::to_string(f->line()) + ": ";
        else if (!f->file_name().empty())
            line += f->file_name() + ": ";
    }
    line += pairfold::display_text_of(failure) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

// What was written to stdout must reach it: a full disk or a closed pipe is a failure, as with any file.
int finish(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "%s: standard output: %s.\n", program, pairfold::file_error_text(error).c_str());
        return 1;
    }
    return status;
}

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int signal)
{
    stop_signal = signal;
    pairfold::request_stop();
}

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Lets the stop signals stop the run. A signal ignored when the program started (nohup, a
// background job) stays ignored.
void catch_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : stop_signals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : stop_signals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

// Ends the program by the signal that stopped it, its default action restored.
[[noreturn]] void end_by(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t just_it;
    sigemptyset(&just_it);
    sigaddset(&just_it, signal);
    ::sigprocmask(SIG_UNBLOCK, &just_it, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action of each stop signal ends the process
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write then fails with EFBIG, reported as any failed write, rather than
    // killing the program with half a line written.
    std::signal(SIGXFSZ, SIG_IGN);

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
            std::printf("%s%s", usage, help);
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

    // The folder first, before anything else is read or written.
    for (const char* directory : directories) {
        if (::chdir(directory) != 0)
            return report(pairfold::Failure::file(errno, directory), inputs.catalogue);
    }
    try {
        catch_stop_signals();
        // A stop signal that comes after the run's last look, its result already in place, is too late
        // to stop it: the run is reported as done, so that ending by a signal always means no rename.
        const std::string name = pairfold::run_conversion(inputs);
        std::printf("%s\n", name.c_str());
        return finish(0);
    } catch (const pairfold::Stopped&) {
        end_by(stop_signal);
    } catch (const std::exception& failure) {
        if (stop_signal != 0)
            end_by(stop_signal);
        return report(failure, inputs.catalogue);
    }
}
