#include "Unit1.h"

#include "application.h"
#include "failure_box.h"
#include "run.h"
#include "utf16.h"

#include <commctrl.h>
#include <initguid.h>  // the property identifiers of oleacc.h defined here
#include <oleacc.h>

using pairfold::form::Id;
using pairfold::form::Kind;
using pairfold::utf8;
using pairfold::wide;

namespace {

// The window's own style: a fixed border, the system menu and the minimise and maximise buttons;
// maximised, the controls stay at their places at the top left.
constexpr DWORD windowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD windowExStyle = WS_EX_CONTROLPARENT;

// Control identifiers: 100 and on, in the table's order. Start is not IDOK (1): the dialog keys turn
// Enter elsewhere into IDOK and Escape into IDCANCEL, which the window ignores.
constexpr int firstId = 100;
int idOf(Id id) { return firstId + static_cast<int>(id); }

std::wstring textOf(HWND control)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    const int n = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return text;
}

const wchar_t* classOf(Kind kind)
{
    switch (kind) {
    case Kind::Button:
    case Kind::CheckBox:
        return L"BUTTON";
    case Kind::Edit:
        return L"EDIT";
    case Kind::Label:
        return L"STATIC";
    }
    return L"STATIC";
}

DWORD styleOf(Kind kind)
{
    switch (kind) {
    case Kind::Button:
        return WS_TABSTOP | BS_PUSHBUTTON;
    case Kind::CheckBox:
        return WS_TABSTOP | BS_AUTOCHECKBOX;
    case Kind::Edit:
        return WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    case Kind::Label:
        return SS_LEFT | SS_NOPREFIX;
    }
    return 0;
}

// What a screen reader says for each box of `window`, where the system offers to set it; where it
// does not, it says the caption of the label just before the box, which the z-order gives
// (makeControls).
void nameForScreenReaders(HWND window)
{
    IAccPropServices* services = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                  reinterpret_cast<void**>(&services))))
        return;
    for (const pairfold::form::Control& control : pairfold::form::controls) {
        if (control.accessible_name != nullptr)
            services->SetHwndPropStr(::GetDlgItem(window, idOf(control.id)), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                     PROPID_ACC_NAME, wide(control.accessible_name).c_str());
    }
    services->Release();
}

}  // namespace

std::unique_ptr<TForm1> TForm1::create(HINSTANCE instance, const std::string& catalogue, HWND application)
{
    static ATOM registered = 0;
    if (registered == 0) {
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
        registered = ::RegisterClassExW(&windowClass);
        if (registered == 0)
            return nullptr;
    }
    // COM for what a screen reader is told; a thread that has it already keeps its own.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)com;
    std::unique_ptr<TForm1> form(new TForm1());
    form->catalogue_ = catalogue;
    form->application_ = application;
    form->window = ::CreateWindowExW(windowExStyle, L"TForm1", wide(pairfold::form::caption).c_str(), windowStyle,
                                     pairfold::form::outer_left, pairfold::form::outer_top, 0, 0, application, nullptr,
                                     instance, form.get());
    if (form->window == nullptr || !form->makeControls()) {
        const DWORD error = ::GetLastError();  // what the clean-up below would overwrite
        form.reset();
        ::SetLastError(error);
        return nullptr;
    }
    RECT outer{0, 0, pairfold::form::scaled(pairfold::form::client_width, form->scale_),
               pairfold::form::scaled(pairfold::form::client_height, form->scale_)};
    ::AdjustWindowRectEx(&outer, windowStyle, FALSE, windowExStyle);
    ::SetWindowPos(form->window, nullptr, pairfold::form::outer_left, pairfold::form::outer_top, outer.right - outer.left,
                   outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
    pairfold::form::open(*form);
    return form;
}

TForm1::~TForm1()
{
    if (window != nullptr && ::IsWindow(window))
        ::DestroyWindow(window);
    if (font_ != nullptr)
        ::DeleteObject(font_);
}

bool TForm1::makeControls()
{
    // The window font and the scale its text height gives.
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    font_ = ::CreateFontW(-::MulDiv(pairfold::form::font_points, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, wide(pairfold::form::font_face).c_str());
    const HGDIOBJ before = ::SelectObject(screen, font_);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(screen, &metrics);
    ::SelectObject(screen, before);
    ::ReleaseDC(nullptr, screen);
    scale_ = pairfold::form::scale_for(metrics.tmHeight);

    // The controls of the form's table, made in its order, which is the tab order.
    HDC labels = ::GetDC(window);
    const HGDIOBJ kept = ::SelectObject(labels, font_);
    for (const pairfold::form::Control& control : pairfold::form::controls) {
        const std::wstring text = wide(control.text);
        int width = pairfold::form::scaled(control.width, scale_);
        if (control.kind == Kind::Label) {
            SIZE extent{};
            ::GetTextExtentPoint32W(labels, text.c_str(), static_cast<int>(text.size()), &extent);
            width = pairfold::form::label_width(width, extent.cx);
        }
        HWND made = ::CreateWindowExW(0, classOf(control.kind), text.c_str(), WS_CHILD | WS_VISIBLE | styleOf(control.kind),
                                      pairfold::form::scaled(control.left, scale_), pairfold::form::scaled(control.top, scale_),
                                      width, pairfold::form::scaled(control.height, scale_), window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(idOf(control.id))),
                                      ::GetModuleHandleW(nullptr), nullptr);
        if (made == nullptr) {
            const DWORD error = ::GetLastError();  // what the clean-up below would overwrite
            ::SelectObject(labels, kept);
            ::ReleaseDC(window, labels);
            ::SetLastError(error);
            return false;
        }
        ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
    ::SelectObject(labels, kept);
    ::ReleaseDC(window, labels);
    Button1 = handle(Id::Button1);
    Edit1 = handle(Id::Edit1);
    Edit2 = handle(Id::Edit2);
    Edit3 = handle(Id::Edit3);
    CheckBox1 = handle(Id::CheckBox1);
    Label1 = handle(Id::Label1);
    Label2 = handle(Id::Label2);
    Label3 = handle(Id::Label3);
    // Each label just before its box in the z-order (not in the tab order: a label takes no focus).
    for (const pairfold::form::Control& control : pairfold::form::controls) {
        if (control.kind != Kind::Label)
            continue;
        HWND box = handle(control.buddy);
        HWND previous = ::GetWindow(box, GW_HWNDPREV);
        ::SetWindowPos(handle(control.id), previous != nullptr ? previous : HWND_TOP, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    nameForScreenReaders(window);
    for (HWND keys : {Button1, CheckBox1})
        ::SetWindowSubclass(keys, controlProc, 0, reinterpret_cast<DWORD_PTR>(this));
    return true;
}

HWND TForm1::handle(Id id) const { return ::GetDlgItem(window, idOf(id)); }

std::string TForm1::text(Id box) const { return utf8(textOf(handle(box))); }  // UTF-8, exactly as typed

bool TForm1::checked(Id checkBox) const { return ::SendMessageW(handle(checkBox), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TForm1::enable(Id control, bool on) { ::EnableWindow(handle(control), on); }

// The focus goes there at once where the window is active, and when it is next activated otherwise.
void TForm1::focus(Id control)
{
    focused_ = handle(control);
    if (::GetActiveWindow() == window)
        ::SetFocus(focused_);
}

void TForm1::show_failure(const std::string& text) { showFailureBox(text, window); }

void TForm1::Button1Click() { pairfold::form::start_clicked(*this, catalogue_); }

void TForm1::CheckBox1Click() { pairfold::form::sort_clicked(*this); }

// A key on Start or Sort does what the form says (key_role); the dialog keys leave it to them.
LRESULT CALLBACK TForm1::controlProc(HWND control, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data)
{
    using pairfold::form::Key;
    using pairfold::form::KeyRole;
    auto* form = reinterpret_cast<TForm1*>(data);
    const Id id = control == form->Button1 ? Id::Button1 : Id::CheckBox1;
    const auto keyOf = [](WPARAM code) {
        switch (code) {
        case VK_LEFT: return Key::Left;
        case VK_UP: return Key::Up;
        case VK_RIGHT: return Key::Right;
        case VK_DOWN: return Key::Down;
        case VK_RETURN: return Key::Return;
        default: return Key::Other;
        }
    };
    if (message == WM_GETDLGCODE) {
        LRESULT code = ::DefSubclassProc(control, message, w, l) | DLGC_WANTARROWS;
        const auto* key = reinterpret_cast<const MSG*>(l);
        if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN &&
            pairfold::form::key_role(id, Key::Return) != KeyRole::None)
            code |= DLGC_WANTMESSAGE;  // Enter reaches the control itself, not the dialog keys' IDOK
        return code;
    }
    if (message == WM_KEYDOWN) {
        const KeyRole role = pairfold::form::key_role(id, keyOf(w));
        switch (role) {
        case KeyRole::FocusBack:
        case KeyRole::FocusOn:
            ::SetFocus(::GetNextDlgTabItem(form->window, control, role == KeyRole::FocusBack));
            return 0;
        case KeyRole::PressStart:
            form->Button1Click();
            return 0;
        case KeyRole::None:
            break;
        }
    }
    return ::DefSubclassProc(control, message, w, l);
}

LRESULT CALLBACK TForm1::windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        form->window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return form != nullptr ? form->onMessage(message, w, l) : ::DefWindowProcW(window, message, w, l);
}

LRESULT TForm1::onMessage(UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(w) == idOf(Id::Button1) && HIWORD(w) == BN_CLICKED)
            Button1Click();
        else if (LOWORD(w) == idOf(Id::CheckBox1) && HIWORD(w) == BN_CLICKED)
            CheckBox1Click();
        return 0;  // IDOK and IDCANCEL from the dialog keys do nothing
    case WM_ACTIVATE:
        // The focus stays where it was across a switch away and back, and across the error box, as a
        // dialog manager keeps it.
        if (LOWORD(w) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            if (focus != nullptr && ::IsChild(window, focus))
                focused_ = focus;
        } else if (HIWORD(w) == 0) {  // not minimised
            ::SetFocus(focused_ != nullptr && ::IsWindowEnabled(focused_) ? focused_ : Button1);
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        ::SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_SYSCOMMAND:
        // Minimised, the program is minimised on the taskbar: its application window is too, and the
        // window, which it owns, is hidden with it until the taskbar restores both.
        if ((w & 0xFFF0) == SC_MINIMIZE && application_ != nullptr) {
            const LRESULT done = ::DefWindowProcW(window, message, w, l);
            ::ShowWindow(application_, SW_MINIMIZE);
            return done;
        }
        return ::DefWindowProcW(window, message, w, l);
    case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window = nullptr;
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, w, l);
    }
}

void TForm1::dispatch(MSG& message)
{
    if (window == nullptr || !::IsDialogMessageW(window, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

int runMessageLoop(TForm1& form)
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        form.dispatch(message);
    return 0;
}
