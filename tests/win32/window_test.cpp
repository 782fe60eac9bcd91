// The window on Windows, driven in its own process (under Wine and Xvfb), through the cases both
// window tests share (form/cases.h): places, tab order, arrows, the keys that run Start, Start's
// outcomes and long messages; then what only Win32 has: its class, frame and maximise, the focus kept
// across the error box and a switch away, a screen reader's names, a drive's root, and a window
// class that cannot be registered; and Pairfold.exe's answers to --help, --version and bad usage.
//   window-tests GROUP SAMPLE-CATALOGUE EXPECTED-SORTED-RESULT PAIRFOLD.EXE   (one group of checks)
//   window-tests --groups           (their names, one a line)
//   window-tests --class-taken      (the class_taken group's child process)
//   window-tests --help-on-a-console PAIRFOLD.EXE   (the answers group's child on a console)
#include "Unit1.h"
#include "application.h"
#include "form.h"
#include "form/cases.h"
#include "run.h"
#include "utf16.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <initguid.h>
#include <oleacc.h>

namespace {

int checks = 0;
int failures = 0;

void expect(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    ++checks;
    failures += ok ? 0 : 1;
}

std::string bytesOf(const wchar_t* file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const wchar_t* file) { return ::GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES; }

void writeCatalogue(const std::string& records)
{
    std::ofstream(L"SAC_DSTARS.txt", std::ios::binary | std::ios::trunc) << cases::header << records;
}

// Handles what is waiting, the dialog keys as the program's loop does.
void pump(TForm1& form)
{
    for (int round = 0; round < 20; ++round) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            form.dispatch(message);
        ::Sleep(5);
    }
}

HWND byName(const TForm1& form, const char* name)
{
    const std::string n = name;
    return n == "Button1"     ? form.Button1
           : n == "Edit1"     ? form.Edit1
           : n == "Edit2"     ? form.Edit2
           : n == "Edit3"     ? form.Edit3
           : n == "CheckBox1" ? form.CheckBox1
           : n == "Label1"    ? form.Label1
           : n == "Label2"    ? form.Label2
           : n == "Label3"    ? form.Label3
                              : nullptr;
}

std::string nameOf(const TForm1& form, HWND control)
{
    for (const pairfold::form::Control& c : pairfold::form::controls)
        if (byName(form, c.name) == control)
            return c.name;
    return control == nullptr ? "nothing" : "another window";
}

void setSort(TForm1& form, bool on)
{
    ::SendMessageW(form.CheckBox1, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    form.CheckBox1Click();
}

// A key pressed on the control with the focus, as the keyboard gives it; Shift through the thread's
// keyboard state, which the dialog keys read.
void press(TForm1& form, cases::Key key)
{
    WPARAM code = 0;
    switch (key) {
    case cases::Key::Tab:
    case cases::Key::BackTab: code = VK_TAB; break;
    case cases::Key::Left: code = VK_LEFT; break;
    case cases::Key::Up: code = VK_UP; break;
    case cases::Key::Right: code = VK_RIGHT; break;
    case cases::Key::Down: code = VK_DOWN; break;
    case cases::Key::Return:
    case cases::Key::Enter: code = VK_RETURN; break;
    case cases::Key::Space: code = VK_SPACE; break;
    case cases::Key::Escape: code = VK_ESCAPE; break;
    }
    BYTE state[256] = {};
    ::GetKeyboardState(state);
    if (key == cases::Key::BackTab) {
        state[VK_SHIFT] = 0x80;
        ::SetKeyboardState(state);
    }
    HWND target = ::GetFocus();
    ::PostMessageW(target, WM_KEYDOWN, code, 1);
    ::PostMessageW(target, WM_KEYUP, code, 0xC0000001);
    pump(form);
    state[VK_SHIFT] = 0;
    ::SetKeyboardState(state);
}

// A control drawn as it draws itself (WM_PRINTCLIENT, which asks its parent for its colours as a
// paint does), into a picture: how many of its pixels are the window's face colour, and how many white.
struct Drawn {
    int onFace = 0;
    int white = 0;
    int total = 0;
};

Drawn drawnPixels(HWND control)
{
    RECT r{};
    ::GetClientRect(control, &r);
    HDC picture = ::CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(picture, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ kept = ::SelectObject(picture, bitmap);
    ::SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture), PRF_CLIENT | PRF_ERASEBKGND);
    ::GdiFlush();
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const DWORD faceBits = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    Drawn drawn;
    drawn.total = r.right * r.bottom;
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int i = 0; bits != nullptr && i < drawn.total; ++i) {
        drawn.onFace += (pixels[i] & 0xFFFFFF) == faceBits ? 1 : 0;
        drawn.white += (pixels[i] & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
    }
    ::SelectObject(picture, kept);
    ::DeleteObject(bitmap);
    ::DeleteDC(picture);
    return drawn;
}

// The error boxes this process shows next: their captions, texts and outer rectangles, read from
// another thread, which then presses OK (a box blocks its own thread). Waits for `count` boxes, or
// for a quarter of a second past the last when `count` is 0.
struct SeenBox {
    std::wstring caption;
    std::wstring text;
    RECT outer{};
    bool stayed = false;  // the watcher's Escape or close button left it open
    Drawn textDrawn;      // the message as it is drawn
    RECT ok{};            // OK, in the box's client area
    SIZE okText{};        // "OK" in OK's font
    int fontHeight = 0;   // the text height of OK's font, the box's
    POINT picture{};      // the stop icon's corner, the first control, in the client area
};

// How the watcher answers a box: OK, as by default, or a user's other way to close it.
enum class BoxAnswer { Ok, Escape, CloseButton };

std::thread watchForBoxes(std::vector<SeenBox>& seen, int count, int patienceMs = 5000, BoxAnswer answer = BoxAnswer::Ok)
{
    const DWORD process = ::GetCurrentProcessId();
    return std::thread([&seen, count, patienceMs, process, answer] {
        for (int waited = 0; waited < patienceMs && (count == 0 || int(seen.size()) < count); waited += 10) {
            HWND box = nullptr;
            while ((box = ::FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
                DWORD owner = 0;
                ::GetWindowThreadProcessId(box, &owner);
                if (owner != process || !::IsWindowVisible(box))
                    continue;
                SeenBox one;
                wchar_t buffer[2048] = {};
                ::GetWindowTextW(box, buffer, 2048);
                one.caption = buffer;
                ::GetDlgItemTextW(box, 0xFFFF, buffer, 2048);  // a message box's text
                one.text = buffer;
                ::GetWindowRect(box, &one.outer);
                if (HWND text = ::GetDlgItem(box, 0xFFFF))
                    one.textDrawn = drawnPixels(text);
                if (HWND ok = ::GetDlgItem(box, IDOK)) {
                    ::GetWindowRect(ok, &one.ok);
                    ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&one.ok), 2);
                    HDC dc = ::GetDC(ok);
                    const HGDIOBJ kept = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(ok, WM_GETFONT, 0, 0)));
                    TEXTMETRICW metrics{};
                    ::GetTextMetricsW(dc, &metrics);
                    one.fontHeight = metrics.tmHeight;
                    ::GetTextExtentPoint32W(dc, L"OK", 2, &one.okText);
                    ::SelectObject(dc, kept);
                    ::ReleaseDC(ok, dc);
                }
                if (HWND first = ::GetWindow(box, GW_CHILD)) {
                    RECT place{};
                    ::GetWindowRect(first, &place);
                    ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
                    one.picture = {place.left, place.top};
                }
                if (answer == BoxAnswer::Escape) {  // on the box's OK, which has the focus
                    HWND focus = ::GetDlgItem(box, IDOK);
                    ::PostMessageW(focus != nullptr ? focus : box, WM_KEYDOWN, VK_ESCAPE, 1);
                    ::PostMessageW(focus != nullptr ? focus : box, WM_KEYUP, VK_ESCAPE, 0xC0000001);
                } else if (answer == BoxAnswer::CloseButton) {
                    ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
                } else {
                    ::SendMessageW(box, WM_COMMAND, IDOK, 0);
                }
                for (int closing = 0; answer != BoxAnswer::Ok && closing < 2000 && ::IsWindow(box); closing += 5)
                    ::Sleep(5);
                if (::IsWindow(box)) {  // it stayed: OK, so that the test goes on
                    one.stayed = answer != BoxAnswer::Ok;
                    ::SendMessageW(box, WM_COMMAND, IDOK, 0);
                }
                seen.push_back(one);
                while (::IsWindow(box))
                    ::Sleep(5);
                break;
            }
            ::Sleep(10);
        }
    });
}

// Start pressed by a click, with the box it shows (its text empty when none came), answered so.
SeenBox clickStart(TForm1& form, BoxAnswer answer = BoxAnswer::Ok)
{
    std::vector<SeenBox> seen;
    std::thread watcher = watchForBoxes(seen, 1, 2000, answer);
    ::SendMessageW(form.Button1, BM_CLICK, 0, 0);
    watcher.join();
    pump(form);
    return seen.empty() ? SeenBox{} : seen.front();
}

std::wstring withoutLineBreaks(std::wstring text)
{
    for (std::size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;)
        text.erase(at, 2);
    return text;
}

void placesAndFrame(TForm1& form)
{
    for (const cases::Place& place : cases::places) {
        HWND control = byName(form, place.name);
        RECT r{};
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(HWND_DESKTOP, form.window, reinterpret_cast<POINT*>(&r), 2);
        const bool where = r.left == place.left && r.top == place.top && r.bottom - r.top == place.height &&
                           (place.label ? r.right - r.left >= place.width && r.right < 40 : r.right - r.left == place.width);
        wchar_t text[64] = {};
        ::GetWindowTextW(control, text, 64);
        expect(where && pairfold::utf8(text) == place.text && (::IsWindowEnabled(control) != FALSE) == place.enabled,
               std::string(place.name) + " at its place with its text");
    }
    for (HWND label : {form.Label1, form.Label2, form.Label3}) {
        const std::string name = nameOf(form, label);
        wchar_t caption[64] = {};
        const int length = ::GetWindowTextW(label, caption, 64);
        HDC screen = ::GetDC(label);
        const HGDIOBJ before = ::SelectObject(screen, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
        SIZE extent{};
        ::GetTextExtentPoint32W(screen, caption, length, &extent);
        ::SelectObject(screen, before);
        ::ReleaseDC(label, screen);
        RECT r{};
        ::GetClientRect(label, &r);
        expect(r.right >= extent.cx, name + " has room for its text: " + std::to_string(r.right) + " px for " +
                                         std::to_string(extent.cx));
        // Drawn as the label draws itself, into a picture: the window's face all round the text, and
        // nowhere a box of the edit boxes' white.
        const Drawn drawn = drawnPixels(label);
        const int onFace = drawn.onFace, white = drawn.white;
        expect(onFace * 2 > drawn.total && (white == 0 || ::GetSysColor(COLOR_BTNFACE) == RGB(255, 255, 255)),
               name + " drawn on the window's face: " + std::to_string(onFace) + " of " + std::to_string(drawn.total) +
                   " pixels, " + std::to_string(white) + " white");
    }
    wchar_t text[64] = {};
    ::GetClassNameW(form.window, text, 64);
    expect(std::wstring(text) == L"TForm1", "the window's class is TForm1");
    ::GetWindowTextW(form.window, text, 64);
    expect(pairfold::utf8(text) == cases::caption, "the caption is Pairfold");
    RECT outer{};
    ::GetWindowRect(form.window, &outer);
    expect(outer.left == cases::cornerLeft && outer.top == cases::cornerTop, "the outer corner at 201, 167");
    RECT client{};
    ::GetClientRect(form.window, &client);
    expect(client.right == cases::clientWidth && client.bottom == cases::clientHeight, "the client area 170 x 156 at 96 DPI");
    const LONG_PTR style = ::GetWindowLongPtrW(form.window, GWL_STYLE);
    expect((style & WS_MAXIMIZEBOX) && (style & WS_MINIMIZEBOX) && (style & WS_SYSMENU) && !(style & WS_THICKFRAME),
           "minimise, maximise and the system menu, and a fixed border");
    expect(::GetFocus() == form.Button1, "Start has the focus");
}

void keys(TForm1& form)
{
    for (const cases::TabOrder& order : cases::tabOrders) {
        setSort(form, order.sort);
        ::SetFocus(form.Button1);
        std::string visited, wanted;
        for (const char* name : order.visited) {
            if (name == nullptr)
                break;
            press(form, order.key);
            visited += nameOf(form, ::GetFocus()) + " ";
            wanted += std::string(name) + " ";
        }
        expect(visited == wanted, std::string("tab order, ") + order.row + ": " + visited);
    }
    for (const cases::Arrow& arrow : cases::arrows) {
        setSort(form, arrow.sort);
        ::SetFocus(byName(form, arrow.from));
        press(form, arrow.key);
        const bool sortKept = (::SendMessageW(form.CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED) == arrow.sort;
        expect(nameOf(form, ::GetFocus()) == arrow.to && sortKept, std::string("arrows, ") + arrow.row);
    }
    // A run counted by its result: the default catalogue, Sort on, the sorted result's name.
    writeCatalogue(cases::record("5.1", "8.4", "12.5"));
    for (const cases::KeyRun& run : cases::keyRuns) {
        if (run.only != nullptr && std::string(run.only).rfind("Win32:", 0) != 0)
            continue;
        ::DeleteFileW(L"Pairfold_2.3s_9x9.sup");
        setSort(form, true);
        ::SetFocus(byName(form, run.on));
        press(form, run.key);
        expect(exists(L"Pairfold_2.3s_9x9.sup") == (run.runs == 1) && ::IsWindow(form.window),
               std::string("keys, ") + run.row);
    }
    ::DeleteFileW(L"Pairfold_2.3s_9x9.sup");
    setSort(form, false);
}

void outcomes(TForm1& form)
{
    for (const cases::Outcome& outcome : cases::outcomes) {
        writeCatalogue(cases::record(outcome.primary, outcome.secondary, outcome.separation, outcome.tenths));
        ::SetWindowTextW(form.Edit1, pairfold::wide(outcome.separationLimit).c_str());  // a disabled box: read all the same
        const SeenBox box = clickStart(form);
        expect(pairfold::utf8(box.text) == outcome.shown && box.caption == applicationTitle(),
               std::string("Start's outcome, ") + outcome.row + ": " + pairfold::utf8(box.text));
        if (!box.text.empty())
            expect(box.textDrawn.white == 0 && box.textDrawn.onFace * 2 > box.textDrawn.total,
                   std::string("the box's message on the dialog's face, ") + outcome.row + ": " +
                       std::to_string(box.textDrawn.white) + " white pixels of " + std::to_string(box.textDrawn.total));
    }
    ::SetWindowTextW(form.Edit1, L"2.3");
}

// The box ends with OK, and also as a dialog's user ends it: Escape, or the close button.
void boxAnswers(TForm1& form)
{
    ::DeleteFileW(L"SAC_DSTARS.txt");
    for (const auto& [answer, how] : {std::pair{BoxAnswer::Escape, "Escape"}, std::pair{BoxAnswer::CloseButton, "the close button"}}) {
        const SeenBox box = clickStart(form, answer);
        expect(box.text == L"File not found." && !box.stayed, std::string("the box ends with ") + how + ": " +
                                                                   (box.stayed ? "it stayed" : pairfold::utf8(box.text)));
    }
}

// The box at the screen's DPI (the prefix's, 96, 144 or 192): OK and the margins grow with its
// font, as the window does, so that "OK" keeps room around it and the icon its distance from the edges.
void boxScales(TForm1& form)
{
    setSort(form, true);
    ::SetWindowTextW(form.Edit1, L"x");
    const SeenBox box = clickStart(form);
    setSort(form, false);
    ::SetWindowTextW(form.Edit1, L"2.3");
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    const int okWidth = box.ok.right - box.ok.left, okHeight = box.ok.bottom - box.ok.top;
    const std::string seen = "at " + std::to_string(dpi) + " DPI, a text height of " + std::to_string(box.fontHeight) +
                             ": OK " + std::to_string(okWidth) + " x " + std::to_string(okHeight) + " for a text " +
                             std::to_string(box.okText.cx) + " x " + std::to_string(box.okText.cy) + ", the icon at " +
                             std::to_string(box.picture.x) + ", " + std::to_string(box.picture.y);
    std::printf("%s\n", seen.c_str());
    expect(box.fontHeight > 0 && okWidth >= box.okText.cx + 4 * box.fontHeight && okHeight * 4 >= box.okText.cy * 7,
           "OK has room around its text, " + seen);
    expect(box.picture.x * 10 >= box.fontHeight * 8 && box.picture.y * 10 >= box.fontHeight * 8,
           "the margins keep to the font's height, " + seen);
}

void longMessages(TForm1& form)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(form.window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork;
    for (const cases::LongMessage& message : cases::longMessages) {
        std::string limit;
        for (int i = 0; i < message.repeat; ++i)
            limit += message.piece;
        ::SetWindowTextW(form.Edit1, pairfold::wide(limit).c_str());
        const SeenBox box = clickStart(form);
        const std::wstring wanted = pairfold::wide("'" + limit + "' is not a valid floating point value.");
        const bool within = box.outer.left >= work.left && box.outer.right <= work.right &&
                            box.outer.right - box.outer.left <= (work.right - work.left) * 3 / 4;
        bool pairsWhole = true;
        for (std::size_t at = 0; (at = box.text.find(L"\r\n", at)) != std::wstring::npos; at += 2)
            pairsWhole = pairsWhole && !(at > 0 && box.text[at - 1] >= 0xD800 && box.text[at - 1] <= 0xDBFF);
        const bool wrapped = box.text.find(L"\r\n") != std::wstring::npos;
        // The text, its line breaks aside, is the message; where the lines broke at a blank, the blank
        // ended the line before.
        std::wstring compact = wanted;
        for (std::size_t at; (at = compact.find(L' ')) != std::wstring::npos;)
            compact.erase(at, 1);
        std::wstring seen = withoutLineBreaks(box.text);
        for (std::size_t at; (at = seen.find(L' ')) != std::wstring::npos;)
            seen.erase(at, 1);
        std::vector<std::u16string> lines(1);
        for (std::size_t at = 0; at < box.text.size(); ++at) {
            if (box.text.compare(at, 2, L"\r\n") == 0) {
                lines.emplace_back();
                ++at;
            } else {
                lines.back() += static_cast<char16_t>(box.text[at]);
            }
        }
        const std::u16string wanted16(wanted.begin(), wanted.end());
        const bool betweenNames = !message.between_names || cases::brokeBetweenNames(wanted16, lines);
        expect(within && wrapped && pairsWhole && seen == compact && betweenNames,
               std::string("a long message, ") + message.row + ": " + std::to_string(box.outer.right - box.outer.left) +
                   " px wide of " + std::to_string(work.right - work.left));
    }
    ::SetWindowTextW(form.Edit1, L"2.3");
}

// The focus stays where it was across the error box and across a switch to another window and back.
void focusKept(TForm1& form)
{
    setSort(form, true);
    ::SetWindowTextW(form.Edit2, L"");
    ::SetFocus(form.Button1);
    std::vector<SeenBox> seen;
    std::thread watcher = watchForBoxes(seen, 2);
    press(form, cases::Key::Return);  // a box; after its OK, Return again is Start again
    pump(form);
    expect(::GetFocus() == form.Button1, "after the error box's OK, Start has the focus: " + nameOf(form, ::GetFocus()));
    press(form, cases::Key::Return);
    watcher.join();
    expect(seen.size() == 2, "Return after OK presses Start again");

    HWND other = ::CreateWindowExW(0, L"STATIC", L"another", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 300, 100, 100, nullptr,
                                   nullptr, nullptr, nullptr);
    ::SetFocus(form.Edit2);
    ::SetActiveWindow(other);
    pump(form);
    ::SetActiveWindow(form.window);
    pump(form);
    expect(::GetFocus() == form.Edit2, "after a switch away and back, Edit2 has the focus: " + nameOf(form, ::GetFocus()));
    ::DestroyWindow(other);
    ::SetWindowTextW(form.Edit2, L"9");
    setSort(form, false);
}

// Whether this system lets a program name a control for screen readers (Wine's oleacc does not: its
// SetHwndPropStr answers E_NOTIMPL).
bool namesCanBeSet()
{
    IAccPropServices* services = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                  reinterpret_cast<void**>(&services))))
        return false;
    HWND scratch = ::CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const HRESULT set = services->SetHwndPropStr(scratch, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, L"x");
    services->Release();
    ::DestroyWindow(scratch);
    return SUCCEEDED(set);
}

// What a screen reader reads through oleacc for each limit box: the form's name where the system
// takes it, else the caption of its label, the control just before it.
void screenReaderNames(TForm1& form)
{
    const bool settable = namesCanBeSet();
    for (const pairfold::form::Control& control : pairfold::form::controls) {
        if (control.accessible_name == nullptr)
            continue;
        std::string wanted = control.accessible_name;
        if (!settable)
            for (const pairfold::form::Control& label : pairfold::form::controls)
                if (label.kind == pairfold::form::Kind::Label && label.buddy == control.id)
                    wanted = label.text;
        IAccessible* accessible = nullptr;
        std::wstring name = L"(no accessible object)";
        if (SUCCEEDED(::AccessibleObjectFromWindow(byName(form, control.name), static_cast<DWORD>(OBJID_CLIENT),
                                                   IID_IAccessible, reinterpret_cast<void**>(&accessible)))) {
            VARIANT self{};
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            BSTR said = nullptr;
            name = SUCCEEDED(accessible->get_accName(self, &said)) && said != nullptr ? std::wstring(said) : L"(no name)";
            ::SysFreeString(said);
            accessible->Release();
        }
        expect(pairfold::utf8(name) == wanted, std::string("a screen reader names ") + control.name + ": " + pairfold::utf8(name) +
                                                   (settable ? "" : " (by its label: names cannot be set here)"));
    }
}

// A catalogue at a drive's root is read in that root, not in the drive's current folder.
void driveRoot()
{
    wchar_t before[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, before);
    std::ofstream(L"C:\\pairfold-root-test.txt") << "x";
    ::SetCurrentDirectoryW(L"C:\\windows");
    std::string catalogue;
    try {
        catalogue = pairfold::form::enter_folder_of("C:\\pairfold-root-test.txt");
    } catch (const std::exception& e) {
        catalogue = e.what();
    }
    wchar_t now[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, now);
    expect(catalogue == "pairfold-root-test.txt" && std::wstring(now) == L"C:\\",
           "a catalogue at C:\\ is opened in C:\\: now in " + pairfold::utf8(now));
    ::DeleteFileW(L"C:\\pairfold-root-test.txt");
    ::SetCurrentDirectoryW(before);
}

// Started on a folder, the program works there: Start converts the catalogue of that folder.
void startedOnAFolder(const std::string& sample, const std::string& sorted)
{
    wchar_t before[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, before);
    ::CreateDirectoryW(L"sky", nullptr);
    std::ofstream(L"sky\\SAC_DSTARS.txt", std::ios::binary | std::ios::trunc) << sample;
    std::unique_ptr<TForm1> form = startPairfold(::GetModuleHandleW(nullptr), {"sky"}, SW_SHOWNORMAL);
    expect(form != nullptr, "started on a folder, the window opens");
    if (form) {
        pump(*form);
        setSort(*form, true);
        const SeenBox box = clickStart(*form);
        expect(box.text.empty() && bytesOf(L"Pairfold_2.3s_9x9.sup") == sorted,
               "started on a folder, Start converts the folder's catalogue: " + (box.text.empty() ? "no box" : pairfold::utf8(box.text)));
        ::DestroyWindow(form->window);
    }
    ::SetCurrentDirectoryW(before);
    for (const wchar_t* file : {L"sky\\SAC_DSTARS.txt", L"sky\\Pairfold_2.3s_9x9.sup", L"sky\\dbl.sup"})
        ::DeleteFileW(file);
    ::RemoveDirectoryW(L"sky");
}

// Another class named TForm1 registered first: the window cannot be made, and the box says why.
int classTaken()
{
    WNDCLASSEXW taken{};
    taken.cbSize = sizeof taken;
    taken.lpfnWndProc = ::DefWindowProcW;
    taken.hInstance = ::GetModuleHandleW(nullptr);
    taken.lpszClassName = L"TForm1";
    ::RegisterClassExW(&taken);
    std::vector<SeenBox> seen;
    std::thread watcher = watchForBoxes(seen, 1);
    const bool made = startPairfold(::GetModuleHandleW(nullptr), {}, SW_SHOWNORMAL) != nullptr;
    watcher.join();
    std::printf("box: %s\n", seen.empty() ? "none" : pairfold::utf8(seen.front().text).c_str());
    return !made && !seen.empty() && seen.front().text == L"I/O error 1410." ? 0 : 1;  // ERROR_CLASS_ALREADY_EXISTS
}

void classTakenInAChild()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --class-taken";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    DWORD status = 99;
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child)) {
        ::WaitForSingleObject(child.hProcess, 30000);
        ::GetExitCodeProcess(child.hProcess, &status);
        ::CloseHandle(child.hProcess);
        ::CloseHandle(child.hThread);
    }
    expect(status == 0, "a window class that cannot be registered: the box says I/O error 1410, no window");
}

// Pairfold.exe run with `arguments`, its standard output and error a pipe each: what it wrote there,
// and its exit status once it ended by itself.
struct Answer {
    DWORD status = 99;
    std::string out, err;
};

std::string drain(HANDLE pipe)
{
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    return bytes;
}

Answer answerOf(const std::wstring& program, const std::wstring& arguments, DWORD flags = 0, DWORD limitMs = 10000)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    ::CreatePipe(&outRead, &outWrite, &inherit, 0);
    ::CreatePipe(&errRead, &errWrite, &inherit, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    std::wstring command = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION child{};
    Answer answer;
    const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &start, &child);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (started) {
        std::thread errors([&answer, errRead] { answer.err = drain(errRead); });
        std::thread output([&answer, outRead] { answer.out = drain(outRead); });
        if (::WaitForSingleObject(child.hProcess, limitMs) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(child.hProcess, &answer.status);
        else
            ::TerminateProcess(child.hProcess, 98);  // it opened a window, or a box, and waits in it
        errors.join();
        output.join();
        ::CloseHandle(child.hProcess);
        ::CloseHandle(child.hThread);
    }
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return answer;
}

// The exit status of `program` started with `arguments` and no standard handles at all, as from a
// shortcut or a Command Prompt, once it ended within 20 seconds (else 98: it was ended).
DWORD statusOf(const std::wstring& program, const std::wstring& arguments, DWORD flags)
{
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;  // each of them none
    PROCESS_INFORMATION child{};
    DWORD status = 99;
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &start, &child)) {
        if (::WaitForSingleObject(child.hProcess, 20000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(child.hProcess, &status);
        else
            ::TerminateProcess(child.hProcess, status = 98);
        ::CloseHandle(child.hProcess);
        ::CloseHandle(child.hThread);
    }
    return status;
}

std::wstring withoutBlanks(std::wstring text)
{
    std::wstring kept;
    for (const wchar_t c : text)
        if (c != L' ' && c != L'\r' && c != L'\n')
            kept += c;
    return kept;
}

// The help_on_a_console child, on a console of its own: Pairfold.exe --help started from it without
// handles answers on this console; and given a console of its own, it answers there and ends well.
int helpOnAConsole(const std::wstring& program)
{
    const DWORD here = statusOf(program, L"--help", 0);
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring shown;
    if (console != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(console, &info)) {
        shown.resize(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwSize.Y));
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(console, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0}, &read);
        shown.resize(read);
    }
    const bool helped = withoutBlanks(shown).find(withoutBlanks(pairfold::wide(pairfold::form::help_text(false)))) != std::wstring::npos;
    const DWORD own = statusOf(program, L"--help", CREATE_NEW_CONSOLE);
    std::printf("on this console: status %lu, %s; on a console of its own: status %lu\n", here,
                helped ? "the help shown" : "no help shown", own);
    return 0;
}

// Help, the version and bad usage answer on the handles the program was given, and open no window.
void answers(const std::wstring& program)
{
    const std::string help = pairfold::form::help_text(false);
    const struct {
        const wchar_t* arguments;
        DWORD status;
        std::string out, err;
    } rows[] = {
        {L"--help", 0, help, ""},
        {L"-h", 0, help, ""},
        {L"/?", 0, help, ""},
        {L"--version", 0, pairfold::form::version_text(), ""},
        {L"x -v", 0, pairfold::form::version_text(), ""},
        {L"--bogus", 2, "", "Pairfold: unknown option '--bogus'\n" + help},
        {L"one two", 2, "", "Pairfold: one folder or catalogue at most\n" + help},
    };
    for (const auto& row : rows) {
        const Answer answer = answerOf(program, row.arguments);
        expect(answer.status == row.status && answer.out == row.out && answer.err == row.err,
               "Pairfold.exe " + pairfold::utf8(row.arguments) + ": status " + std::to_string(answer.status) + ", " +
                   std::to_string(answer.out.size()) + " bytes out, " + std::to_string(answer.err.size()) + " bytes of error");
    }
    // On a console, as from a Command Prompt: a child of this program with a console of its own.
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const Answer console = answerOf(self, L"--help-on-a-console \"" + program + L"\"", CREATE_NEW_CONSOLE, 60000);
    std::string said = console.out;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    expect(said == "on this console: status 0, the help shown; on a console of its own: status 0",
           "Pairfold.exe --help on a console: " + said);
}

// Sort, then Start, writes the sample's sorted result byte for byte; maximised, the controls stay at
// their places at the top left.
void sortedAndMaximised(TForm1& form, const std::string& sample, const std::string& sorted)
{
    std::ofstream(L"SAC_DSTARS.txt", std::ios::binary | std::ios::trunc) << sample;
    setSort(form, true);
    ::SendMessageW(form.Button1, BM_CLICK, 0, 0);
    expect(bytesOf(L"Pairfold_2.3s_9x9.sup") == sorted, "Start writes the sorted result, byte for byte");

    RECT before{};
    ::GetWindowRect(form.Button1, &before);
    ::MapWindowPoints(HWND_DESKTOP, form.window, reinterpret_cast<POINT*>(&before), 2);
    ::ShowWindow(form.window, SW_MAXIMIZE);
    pump(form);
    RECT after{};
    ::GetWindowRect(form.Button1, &after);
    ::MapWindowPoints(HWND_DESKTOP, form.window, reinterpret_cast<POINT*>(&after), 2);
    expect(::IsZoomed(form.window) != FALSE, "the window maximises");
    expect(before.left == after.left && before.top == after.top, "maximised, Start stays in its place");
}

struct Arguments {
    std::string sample, sorted;
    std::wstring program;
};

// The groups of checks, each run in a process of its own (one CTest entry each): those on a window
// are given a new one, shown as the program shows it.
struct Group {
    const char* name;
    void (*onWindow)(TForm1&, const Arguments&);
    void (*alone)(const Arguments&);
};

const Group groups[] = {
    {"places", [](TForm1& form, const Arguments&) { placesAndFrame(form); }, nullptr},
    {"keys", [](TForm1& form, const Arguments&) { keys(form); }, nullptr},
    {"outcomes", [](TForm1& form, const Arguments&) { outcomes(form); boxAnswers(form); }, nullptr},
    {"long_messages", [](TForm1& form, const Arguments&) { longMessages(form); }, nullptr},
    {"box_scales", [](TForm1& form, const Arguments&) { boxScales(form); }, nullptr},
    {"focus", [](TForm1& form, const Arguments&) { focusKept(form); }, nullptr},
    {"screen_reader", [](TForm1& form, const Arguments&) { screenReaderNames(form); }, nullptr},
    {"sorted_and_maximised", [](TForm1& form, const Arguments& a) { sortedAndMaximised(form, a.sample, a.sorted); }, nullptr},
    {"drive_root", nullptr, [](const Arguments&) { driveRoot(); }},
    {"started_on_a_folder", nullptr, [](const Arguments& a) { startedOnAFolder(a.sample, a.sorted); }},
    {"class_taken", nullptr, [](const Arguments&) { classTakenInAChild(); }},
    {"answers", nullptr, [](const Arguments& a) { answers(a.program); }},
};

void runGroup(const Group& group, const Arguments& arguments)
{
    if (group.alone != nullptr) {
        group.alone(arguments);
        return;
    }
    std::unique_ptr<TForm1> made = TForm1::create(::GetModuleHandleW(nullptr), pairfold::catalogue_name);
    expect(made != nullptr, "the window is made");
    if (!made)
        return;
    ::ShowWindow(made->window, SW_SHOWNORMAL);
    pump(*made);
    group.onWindow(*made, arguments);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wstring(argv[1]) == L"--class-taken")
        return classTaken();
    if (argc == 3 && std::wstring(argv[1]) == L"--help-on-a-console")
        return helpOnAConsole(argv[2]);
    if (argc == 2 && std::wstring(argv[1]) == L"--groups") {
        for (const Group& group : groups)
            std::printf("%s\n", group.name);
        return 0;
    }
    if (argc != 5)
        return 2;
    const std::string name = pairfold::utf8(argv[1]);
    const Group* group = nullptr;
    for (const Group& one : groups)
        if (name == one.name)
            group = &one;
    if (group == nullptr) {
        std::printf("window test: no group named %s\n", name.c_str());
        return 2;
    }
    const Arguments arguments{bytesOf(argv[2]), bytesOf(argv[3]), argv[4]};
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring scratch = std::wstring(temp) + L"pairfold-window-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(scratch.c_str(), nullptr);
    ::SetCurrentDirectoryW(scratch.c_str());

    runGroup(*group, arguments);

    ::SetCurrentDirectoryW(temp);
    for (const wchar_t* file : {L"SAC_DSTARS.txt", L"Pairfold.sup", L"Pairfold_2.3s_9x9.sup", L"dbl.sup"})
        ::DeleteFileW((scratch + L"\\" + file).c_str());
    ::RemoveDirectoryW(scratch.c_str());
    // The line the test's script looks for: without it the window test did not really run.
    std::printf("window test: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
