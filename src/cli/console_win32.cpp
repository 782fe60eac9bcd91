// The command line's system layer (console.h) on Windows: arguments taken in UTF-16, standard output
// and error in binary (the bytes are the Linux build's), a message on a console written so that it
// reads right there, and Ctrl+C, Ctrl+Break or a closed console stopping the run.
#include "console.h"

#include "stop.h"
#include "utf16.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

std::atomic<bool> stop_asked{false};

BOOL WINAPI on_console_event(DWORD)
{
    stop_asked.store(true);
    pairfold::request_stop();
    return TRUE;  // the run stops at its next buffer; the program then ends as Ctrl+C would
}

}  // namespace

// "/?" is Windows' own way to ask for the help; no Windows path can be "/?".
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(i > 0 && std::wstring(argv[i]) == L"/?" ? "--help" : pairfold::utf8(argv[i]));
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return convert_main(argc, pointers.data());
}

// MinGW-w64's getopt names the program by the C run-time's own __argv[0], the path as typed.
void name_the_program(char* name)
{
    if (__argv != nullptr && __argc > 0)
        __argv[0] = name;
}

void prepare_console()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void write_error(const std::string& text)
{
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err != INVALID_HANDLE_VALUE && ::GetConsoleMode(err, &mode)) {
        const std::wstring shown = pairfold::wide(text);
        DWORD written = 0;
        ::WriteConsoleW(err, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int output_error() { return static_cast<int>(_doserrno); }

void catch_stop_signals() { ::SetConsoleCtrlHandler(on_console_event, TRUE); }

bool stop_was_asked() { return stop_asked.load(); }

void end_by_stop() { ::ExitProcess(STATUS_CONTROL_C_EXIT); }
