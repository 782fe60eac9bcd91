// Pairfold on Windows: creates the one window and runs the message loop until it is closed.
//
//   Pairfold.exe [options] [FOLDER | CATALOGUE]
//
// --help (or "/?") and --version answer on the console that started the program, or on the handles it was
// given, and open no window; so does bad usage, which exits 2, in the error box where there is no
// console to answer on.
#include "application.h"
#include "failure_box.h"
#include "form.h"
#include "utf16.h"

#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i)  // "/?" is Windows' own way to ask for the help; no path can be it
        given.push_back(std::wstring(argv[i]) == L"/?" ? "--help" : pairfold::utf8(argv[i]));
    ::LocalFree(argv);

    const pairfold::form::Arguments arguments = pairfold::form::read_arguments(given);
    if (arguments.action != pairfold::form::Arguments::Action::Open) {
        const pairfold::form::Answer answer = pairfold::form::answer_to(arguments, false);
        if (answerOnTheConsole(answer.text, answer.to_error))
            return answer.status;
        if (arguments.action == pairfold::form::Arguments::Action::BadUsage)
            showFailureBox(pairfold::form::usage_box_text(arguments));  // no console to answer on
        return answer.status_unwritten;
    }
    HWND application = makeApplicationWindow(instance);
    std::unique_ptr<TForm1> form = startPairfold(instance, arguments.paths, show, application);
    const int status = form ? runMessageLoop(*form) : 1;
    if (application != nullptr)
        ::DestroyWindow(application);
    return status;
}
