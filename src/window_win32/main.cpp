// Pairfold on Windows: creates the one window and runs the message loop until it is closed.
//
//   Pairfold.exe [FOLDER | CATALOGUE]
#include "Unit1.h"

#include "run.h"

#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    std::string catalogue = pairfold::catalogue_name;
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc > 2) {
        showFailure("One folder or catalogue at most.");
        return 2;
    }
    if (argc == 2 && !enterFolderOf(argv[1], catalogue))
        return 1;
    ::LocalFree(argv);

    const TForm1& form = createForm1(instance, catalogue);
    ::ShowWindow(form.window, show);
    ::SetFocus(form.Button1);
    return runMessageLoop();
}
