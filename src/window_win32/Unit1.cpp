#include "Unit1.h"

#include "failure.h"
#include "run.h"
#include "utf16.h"

#include <cmath>
#include <exception>
#include <string>

#include <windows.h>
#include <shellapi.h>

namespace {

using pairfold::utf8;
using pairfold::wide;

// The designed geometry, for a window font whose text height is designTextHeight pixels; another
// height scales every position and size, the client area included, by the ratio.
constexpr int designTextHeight = 13;
constexpr int clientWidth = 170;
constexpr int clientHeight = 156;
constexpr int outerLeft = 201;
constexpr int outerTop = 167;

// Control identifiers. Start is not IDOK (1): the dialog keys turn Enter elsewhere into IDOK and
// Escape into IDCANCEL, which the window ignores.
enum : int { idStart = 100, idSeparation, idPrimary, idSecondary, idSort, idLabel1, idLabel2, idLabel3 };

// The window's handles and texts (Unit1.h), and what only this file needs beside them.
struct Form : TForm1 {
    HFONT font = nullptr;
    double scale = 1.0;
    WNDPROC buttonProc = nullptr;
    WNDPROC checkBoxProc = nullptr;
};
Form form;

std::wstring textOf(HWND control)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    const int n = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return text;
}

// The application title for the program file: the name without its folder, cut before its first
// full stop, the first character kept as it is and the rest in lower case, at most 255 characters.
std::wstring applicationTitle()
{
    std::wstring file(MAX_PATH, L'\0');
    file.resize(::GetModuleFileNameW(nullptr, file.data(), MAX_PATH));
    std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
    name = name.substr(0, name.find(L'.'));
    if (name.size() > 1)
        ::CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return name.substr(0, 255);
}

}  // namespace

void showFailure(const std::string& text)
{
    if (form.title.empty())
        form.title = applicationTitle();
    ::MessageBoxW(form.window, wide(text).c_str(), form.title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

namespace {

int scaled(int designed) { return static_cast<int>(std::lround(designed * form.scale)); }

HWND makeControl(const wchar_t* kind, const wchar_t* text, DWORD style, int id, int left, int top, int width, int height)
{
    HWND control = ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, scaled(left), scaled(top), scaled(width),
                                     scaled(height), form.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(form.font), TRUE);
    return control;
}

void Button1Click()
{
    pairfold::RunInputs inputs;
    inputs.catalogue = form.catalogue;
    inputs.separation_limit = utf8(textOf(form.Edit1));  // UTF-8, exactly as typed
    inputs.primary_limit = utf8(textOf(form.Edit2));
    inputs.secondary_limit = utf8(textOf(form.Edit3));
    inputs.sort = ::SendMessageW(form.CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED;
    try {
        pairfold::run_conversion(inputs);
    } catch (const std::exception& e) {  // the run's own failures, out of memory and the like alike
        showFailure(pairfold::display_text_of(e));
    }
}

void CheckBox1Click()
{
    const BOOL on = ::SendMessageW(form.CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED;
    for (HWND edit : {form.Edit1, form.Edit2, form.Edit3})
        ::EnableWindow(edit, on);
}

// On Start and on Sort the arrow keys move the focus: left and up backwards, right and down forwards.
LRESULT CALLBACK arrowKeys(HWND control, UINT message, WPARAM w, LPARAM l)
{
    const WNDPROC own = control == form.Button1 ? form.buttonProc : form.checkBoxProc;
    if (message == WM_GETDLGCODE) {
        LRESULT code = ::CallWindowProcW(own, control, message, w, l) | DLGC_WANTARROWS;
        const auto* key = reinterpret_cast<const MSG*>(l);
        if (control == form.Button1 && key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;  // Enter reaches Start itself, not the dialog keys' IDOK
        return code;
    }
    if (message == WM_KEYDOWN && (w == VK_LEFT || w == VK_UP || w == VK_RIGHT || w == VK_DOWN)) {
        ::SetFocus(::GetNextDlgTabItem(form.window, control, w == VK_LEFT || w == VK_UP));
        return 0;
    }
    if (message == WM_KEYDOWN && w == VK_RETURN && control == form.Button1) {
        Button1Click();  // Enter presses Start as Space does
        return 0;
    }
    return ::CallWindowProcW(own, control, message, w, l);
}

void createControls()
{
    // The window font and the scale its text height gives.
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    form.font = ::CreateFontW(-::MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    const HGDIOBJ before = ::SelectObject(screen, form.font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(screen, &metrics);
    ::SelectObject(screen, before);
    ::ReleaseDC(nullptr, screen);
    form.scale = metrics.tmHeight == designTextHeight ? 1.0 : double(metrics.tmHeight) / designTextHeight;

    // In tab order: Start, the three boxes, Sort; the labels take no focus.
    form.Button1 = makeControl(L"BUTTON", L"Start", WS_TABSTOP | BS_PUSHBUTTON, idStart, 40, 120, 121, 25);
    form.Edit1 = makeControl(L"EDIT", L"2.3", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED, idSeparation, 40, 32, 121, 21);
    form.Edit2 = makeControl(L"EDIT", L"9", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED, idPrimary, 40, 64, 121, 21);
    form.Edit3 = makeControl(L"EDIT", L"9", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED, idSecondary, 40, 88, 121, 21);
    form.CheckBox1 = makeControl(L"BUTTON", L"Sort", WS_TABSTOP | BS_AUTOCHECKBOX, idSort, 40, 8, 49, 17);
    form.Label1 = makeControl(L"STATIC", L"Sep\"", SS_LEFT, idLabel1, 8, 32, 24, 13);
    form.Label2 = makeControl(L"STATIC", L"m1", SS_LEFT, idLabel2, 16, 64, 14, 13);
    form.Label3 = makeControl(L"STATIC", L"m2", SS_LEFT, idLabel3, 16, 88, 14, 13);
    // A label sizes itself to its caption as the design font's labels did: a font whose text runs
    // wider than the design font's widens the label from its left edge instead of clipping it.
    HDC labels = ::GetDC(form.window);
    const HGDIOBJ kept = ::SelectObject(labels, form.font);
    for (HWND label : {form.Label1, form.Label2, form.Label3}) {
        const std::wstring caption = textOf(label);
        SIZE extent{};
        ::GetTextExtentPoint32W(labels, caption.c_str(), static_cast<int>(caption.size()), &extent);
        RECT place{};
        ::GetWindowRect(label, &place);
        ::MapWindowPoints(HWND_DESKTOP, form.window, reinterpret_cast<POINT*>(&place), 2);
        const int width = place.right - place.left > extent.cx ? place.right - place.left : extent.cx;
        ::SetWindowPos(label, nullptr, 0, 0, width, place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SelectObject(labels, kept);
    ::ReleaseDC(form.window, labels);

    form.buttonProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(form.Button1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(arrowKeys)));
    form.checkBoxProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(form.CheckBox1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(arrowKeys)));
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(w) == idStart && HIWORD(w) == BN_CLICKED)
            Button1Click();
        else if (LOWORD(w) == idSort && HIWORD(w) == BN_CLICKED)
            CheckBox1Click();
        return 0;  // IDOK and IDCANCEL from the dialog keys do nothing
    case WM_CTLCOLORSTATIC:
        ::SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, w, l);
    }
}

}  // namespace

// Makes the folder of `path` (the path itself when it is a folder) the current one, and returns the
// catalogue's name there, or an empty name for a folder. A path that cannot be used shows its file
// error and gives false.
bool enterFolderOf(const std::wstring& path, std::string& catalogue)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    DWORD error = ERROR_SUCCESS;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = ::GetLastError();
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!::SetCurrentDirectoryW(path.c_str()))
            error = ::GetLastError();
    } else {
        const std::size_t slash = path.find_last_of(L"\\/");
        if (slash != std::wstring::npos && !::SetCurrentDirectoryW(slash == 0 ? L"\\" : path.substr(0, slash).c_str()))
            error = ::GetLastError();
        catalogue = utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
    }
    if (error == ERROR_SUCCESS)
        return true;
    const pairfold::Failure failure = pairfold::Failure::file(static_cast<int>(error), utf8(path));
    showFailure(failure.file_name() + ": " + failure.display_text());
    return false;
}

const TForm1& createForm1(HINSTANCE instance, const std::string& catalogue)
{
    form.title = applicationTitle();
    form.catalogue = catalogue;
    static const bool registered = [instance] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = L"TForm1";
        // The 16 x 16 picture in the title bar; the larger drawings for the task switcher and Explorer.
        windowClass.hIcon = ::LoadIconW(instance, L"MAINICON");
        windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                              ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;

    // A fixed border, the system menu and the minimise and maximise buttons; maximised, the controls
    // stay at their places at the top left. The outer corner, frame included, at 201, 167.
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    form.window = ::CreateWindowExW(WS_EX_CONTROLPARENT, L"TForm1", L"Pairfold", style, outerLeft, outerTop, 0, 0, nullptr,
                                    nullptr, instance, nullptr);
    createControls();
    RECT outer{0, 0, scaled(clientWidth), scaled(clientHeight)};
    ::AdjustWindowRectEx(&outer, style, FALSE, WS_EX_CONTROLPARENT);
    ::SetWindowPos(form.window, nullptr, outerLeft, outerTop, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    return form;
}

int runMessageLoop()
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!::IsDialogMessageW(form.window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return 0;
}

