// The command line's system layer (console.h) on Linux and other POSIX systems: SIGINT, SIGTERM and
// SIGHUP stop the run, and the program then ends by that same signal, as shells expect.
#include "console.h"

#include "stop.h"
#include "system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <signal.h>
#include <unistd.h>

int main(int argc, char** argv) { return convert_main(argc, argv); }

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int signal)
{
    stop_signal = signal;
    pairfold::request_stop();
}

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

// glibc's getopt names the program by the argv[0] it is given, which convert_main sets.
void name_the_program(char*) {}

void prepare_console()
{
    pairfold::let_writes_fail_past_a_size_limit();
}

void write_error(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

int output_error() { return errno; }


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

bool stop_was_asked() { return stop_signal != 0; }

// Ends the program by the signal that stopped it, its default action restored.
void end_by_stop()
{
    const int signal = stop_signal;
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
