/*
 * Gives the program its title, its command-line answers and its start-up. makeApplicationWindow
 * comes first, then startPairfold creates the form with that window as owner and stores the form's
 * handle in the window's user data. That slot is the state they share: applicationProc reads it,
 * directly or through frontOf, to pass activation, restore and close from the taskbar on to the
 * form. Until it is filled, those messages have nowhere to go and are dropped.
 */
#include "application.h"

#include "failure.h"
#include "failure_box.h"
#include "form.h"
#include "run.h"
#include "system.h"
#include "utf16.h"

#include <exception>

const std::wstring& applicationTitle()
{
    // Worked out on the first call and kept until exit, so the reference handed out stays valid.
    static const std::wstring title = [] {
        // Room for the longest path Windows allows. The call returns the count of characters it
        // copied, without the terminator, so the resize trims the buffer to the path, or to
        // nothing if the call fails.
        std::wstring file(32768, L'\0');
        file.resize(::GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size())));
        const std::u16string made =
            pairfold::form::application_title(pairfold::as_utf16(file), [](std::u16string_view rest) {
                std::wstring lower(pairfold::as_wide(rest));
                ::CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
                return std::u16string(pairfold::as_utf16(lower));
            });
        return std::wstring(pairfold::as_wide(made));
    }();
    return title;
}

bool answerOnTheConsole(const std::string& text, bool error)
{
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE inherited = ::GetStdHandle(which);
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode fails on a handle that is not a console, which marks a pipe or a file: that
    // gets the UTF-8 bytes unchanged, and a partial write counts as failure. A console handle
    // falls through to the UTF-16 route below.
    if (inherited != nullptr && inherited != INVALID_HANDLE_VALUE && !::GetConsoleMode(inherited, &mode))
        return ::WriteFile(inherited, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED)  // denied: one already
        return false;
    // CONOUT$ names the attached console's screen buffer itself, whatever the standard handles
    // point to.
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    std::wstring shown = pairfold::wide(text);
    // The insertion moves the line feed to at + 1, so the search resumes at at + 2; a smaller step
    // would find the same one again. In "a\nb" the find gives 1, the text becomes "a\r\nb", and
    // the next search starts at 3.
    for (std::size_t at = 0; (at = shown.find(L'\n', at)) != std::wstring::npos; at += 2)
        shown.insert(at, 1, L'\r');  // a console's line end
    const bool done = ::WriteConsoleW(console, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr) != 0;
    ::CloseHandle(console);
    return done;
}

namespace {

// The window that should have the focus of the program: the form the application window stands
// for (kept in its user data), or the error box that is up over it; the application window itself
// before there is a form.
HWND frontOf(HWND application)
{
    HWND front = reinterpret_cast<HWND>(::GetWindowLongPtrW(application, GWLP_USERDATA));
    // The slot is zero before the form exists, and its handle goes stale once the form is
    // destroyed.
    if (front == nullptr || !::IsWindow(front))
        return application;
    // A modal box disables its owner, so a disabled window means looking further up.
    // GetLastActivePopup returns the window itself when it has no popup, and the break then
    // prevents an endless loop.
    while (!::IsWindowEnabled(front)) {  // a box is up over it
        HWND popup = ::GetLastActivePopup(front);
        if (popup == front)
            break;
        front = popup;
    }
    return front;
}

LRESULT CALLBACK applicationProc(HWND application, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(w) != WA_INACTIVE && HIWORD(w) == 0) {  // active, not minimised: the form takes it
            HWND front = frontOf(application);
            if (front != application)
                ::SetActiveWindow(front);
        }
        // Not passed to DefWindowProcW, which would set the keyboard focus to this window.
        return 0;
    case WM_SIZE:  // restored from the taskbar: the form, minimised with it, comes back too
        if (w == SIZE_RESTORED) {
            HWND form = reinterpret_cast<HWND>(::GetWindowLongPtrW(application, GWLP_USERDATA));
            // Only a minimised form is restored: SW_RESTORE would also take a maximised one back
            // to its normal size.
            if (form != nullptr && ::IsIconic(form))
                ::ShowWindow(form, SW_RESTORE);
        }
        return 0;
    case WM_CLOSE:  // from the taskbar: the form closes, or the box that is up over it
        // Without the default handling this window survives its own WM_CLOSE; wWinMain destroys it
        // after the message loop.
        if (HWND front = frontOf(application); front != application)
            ::PostMessageW(front, WM_CLOSE, 0, 0);
        return 0;
    default:
        return ::DefWindowProcW(application, message, w, l);
    }
}

}  // namespace

HWND makeApplicationWindow(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = applicationProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"TApplication";
    windowClass.hIcon = ::LoadIconW(instance, L"MAINICON");
    windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                          ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    // A class left registered by an earlier call will do.
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    return ::CreateWindowExW(0, L"TApplication", applicationTitle().c_str(),
                             WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                             ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                             nullptr, instance, nullptr);
}

std::unique_ptr<TForm1> startPairfold(HINSTANCE instance, const std::vector<std::string>& paths, int show,
                                      HWND application)
{
    std::string catalogue = pairfold::catalogue_name;
    if (!paths.empty()) {
        try {
            // An empty result means no particular catalogue was named, so the default name is
            // used.
            catalogue = pairfold::form::enter_folder_of(paths.front());
            if (catalogue.empty())
                catalogue = pairfold::catalogue_name;
        } catch (const std::exception& failure) {
            showFailureBox(pairfold::form::path_failure_text(failure));
            return nullptr;
        }
    }
    std::unique_ptr<TForm1> form = TForm1::create(instance, catalogue, application);
    if (!form) {
        // Read before any other call can overwrite it. A zero code is replaced, so that the box
        // does not report success as the error.
        const DWORD error = ::GetLastError();
        showFailureBox(pairfold::file_failure(static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE)).display_text());
        return nullptr;
    }
    ::ShowWindow(form->window, show);
    // The handle is stored before the window is shown, so messages sent while showing it already
    // find the form.
    if (application != nullptr) {  // after the form, which takes the activation and keeps it
        ::SetWindowLongPtrW(application, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form->window));
        ::ShowWindow(application, SW_SHOWNOACTIVATE);
    }
    return form;
}
