// The window on Windows, driven in its own process (under Wine and Xvfb): its class, caption, place
// and frame, Sort enabling the boxes, Start converting, the keys, the error box, and maximise.
//   window-tests SAMPLE-CATALOGUE EXPECTED-SORTED-RESULT
#include "Unit1.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <windows.h>

namespace {

int checks = 0;
int failures = 0;

void expect(bool ok, const char* what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    ++checks;
    failures += ok ? 0 : 1;
}

std::string bytesOf(const wchar_t* file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const wchar_t* file) { return ::GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES; }

// Handles what is waiting, the dialog keys as the program's loop does.
void pump(HWND window)
{
    for (int round = 0; round < 20; ++round) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!::IsDialogMessageW(window, &message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        ::Sleep(5);
    }
}

void pressKey(HWND control, WPARAM key)
{
    ::PostMessageW(control, WM_KEYDOWN, key, 1);
    ::PostMessageW(control, WM_KEYUP, key, 0xC0000001);
}

// The error box this process shows next: its caption and text, read from another thread, which
// then presses its OK (the box blocks its own thread).
struct SeenBox {
    std::wstring caption;
    std::wstring text;
};

std::thread watchForTheBox(SeenBox& seen)
{
    const DWORD process = ::GetCurrentProcessId();
    return std::thread([&seen, process] {
        for (int i = 0; i < 500; ++i) {
            HWND box = nullptr;
            while ((box = ::FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
                DWORD owner = 0;
                ::GetWindowThreadProcessId(box, &owner);
                if (owner != process)
                    continue;
                wchar_t buffer[512] = {};
                ::GetWindowTextW(box, buffer, 512);
                seen.caption = buffer;
                ::GetDlgItemTextW(box, 0xFFFF, buffer, 512);  // a message box's text
                seen.text = buffer;
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            ::Sleep(10);
        }
    });
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const std::string sample = bytesOf(argv[1]);
    const std::string sorted = bytesOf(argv[2]);
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring scratch = std::wstring(temp) + L"pairfold-window-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(scratch.c_str(), nullptr);
    ::SetCurrentDirectoryW(scratch.c_str());
    std::ofstream(L"SAC_DSTARS.txt", std::ios::binary) << sample;

    const TForm1& form = createForm1(::GetModuleHandleW(nullptr), "SAC_DSTARS.txt");
    ::ShowWindow(form.window, SW_SHOWNORMAL);
    ::SetFocus(form.Button1);
    pump(form.window);

    wchar_t text[64] = {};
    ::GetClassNameW(form.window, text, 64);
    expect(std::wstring(text) == L"TForm1", "the window's class is TForm1");
    ::GetWindowTextW(form.window, text, 64);
    expect(std::wstring(text) == L"Pairfold", "the caption is Pairfold");
    RECT outer{};
    ::GetWindowRect(form.window, &outer);
    expect(outer.left == 201 && outer.top == 167, "the outer corner at 201, 167");
    RECT client{};
    ::GetClientRect(form.window, &client);
    expect(client.right == 170 && client.bottom == 156, "the client area 170 x 156 at 96 DPI");
    const LONG_PTR style = ::GetWindowLongPtrW(form.window, GWL_STYLE);
    expect((style & WS_MAXIMIZEBOX) && (style & WS_MINIMIZEBOX) && (style & WS_SYSMENU) && !(style & WS_THICKFRAME),
           "minimise, maximise and the system menu, and a fixed border");
    expect(!::IsWindowEnabled(form.Edit1) && !::IsWindowEnabled(form.Edit2) && !::IsWindowEnabled(form.Edit3),
           "the boxes start disabled");
    expect(::GetFocus() == form.Button1, "Start has the focus");

    // Enter on Start converts; Enter on Sort and Escape anywhere do nothing.
    pressKey(form.Button1, VK_RETURN);
    pump(form.window);
    expect(exists(L"Pairfold.sup"), "Enter on Start converts");
    ::DeleteFileW(L"Pairfold.sup");
    ::SetFocus(form.CheckBox1);
    pressKey(form.CheckBox1, VK_RETURN);
    pressKey(form.CheckBox1, VK_ESCAPE);
    pump(form.window);
    expect(!exists(L"Pairfold.sup") && ::IsWindow(form.window), "Enter on Sort and Escape do nothing");
    pressKey(form.CheckBox1, VK_LEFT);
    pump(form.window);
    expect(::GetFocus() == form.Button1, "the left arrow on Sort moves back to Start");

    // Sort enables the boxes, and Start then writes the sorted result.
    ::SendMessageW(form.CheckBox1, BM_CLICK, 0, 0);
    expect(::IsWindowEnabled(form.Edit1) && ::IsWindowEnabled(form.Edit2) && ::IsWindowEnabled(form.Edit3),
           "Sort enables the boxes");
    ::SendMessageW(form.Button1, BM_CLICK, 0, 0);
    expect(bytesOf(L"Pairfold_2.3s_9x9.sup") == sorted, "Start writes the sorted result, byte for byte");

    // A bad limit: one error box, captioned with the application title, then the window as it was.
    ::SetWindowTextW(form.Edit2, L"");
    SeenBox seen;
    std::thread watcher = watchForTheBox(seen);
    ::SendMessageW(form.Button1, BM_CLICK, 0, 0);
    watcher.join();
    expect(seen.text == L"'' is not a valid floating point value.", "the box says what is wrong");
    expect(seen.caption == form.title && form.title == L"window-tests", "the box is captioned with the application title");
    expect(::IsWindow(form.window), "the window stays after the box");

    // Maximised, the controls stay at their places at the top left.
    RECT before{};
    ::GetWindowRect(form.Button1, &before);
    ::MapWindowPoints(HWND_DESKTOP, form.window, reinterpret_cast<POINT*>(&before), 2);
    ::ShowWindow(form.window, SW_MAXIMIZE);
    pump(form.window);
    RECT after{};
    ::GetWindowRect(form.Button1, &after);
    ::MapWindowPoints(HWND_DESKTOP, form.window, reinterpret_cast<POINT*>(&after), 2);
    expect(::IsZoomed(form.window) != FALSE, "the window maximises");
    expect(before.left == after.left && before.top == after.top, "maximised, Start stays in its place");

    ::DestroyWindow(form.window);
    ::SetCurrentDirectoryW(temp);
    for (const wchar_t* file : {L"SAC_DSTARS.txt", L"Pairfold.sup", L"Pairfold_2.3s_9x9.sup", L"dbl.sup"})
        ::DeleteFileW((scratch + L"\\" + file).c_str());
    ::RemoveDirectoryW(scratch.c_str());
    // The line the test's script looks for: without it the window test did not really run.
    std::printf("window test: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
