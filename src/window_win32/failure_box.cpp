#include "failure_box.h"

#include "application.h"
#include "form.h"
#include "utf16.h"

#include <algorithm>
#include <vector>

namespace {

// The box's text control has a message box's identifier, so that what reads a message box reads it.
constexpr int textId = 0xFFFF;
// The margins and OK's size as designed for a font whose text height is the form's designed one;
// at another text height (another DPI) they scale by the form's rule, as the window does.
constexpr int designedMargin = 11;
constexpr int designedButtonWidth = 75;
constexpr int designedButtonHeight = 23;

struct Box {
    std::wstring text;
    HFONT font = nullptr;
};

using pairfold::as_utf16;

int widthOf(HDC dc, std::u16string_view text)
{
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, pairfold::as_wide(text).data(), static_cast<int>(text.size()), &extent);
    return extent.cx;
}

HWND child(HWND box, const wchar_t* kind, const wchar_t* text, DWORD style, int id, RECT place, HFONT font)
{
    HWND control = ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                     place.right - place.left, place.bottom - place.top, box,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void layOut(HWND dialog, Box& box)
{
    ::SetWindowTextW(dialog, applicationTitle().c_str());
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    box.font = ::CreateFontIndirectW(&metrics.lfMessageFont);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    HWND owner = ::GetWindow(dialog, GW_OWNER);
    ::GetMonitorInfoW(::MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork;

    // The text's lines, at most half the work area wide.
    HDC dc = ::GetDC(dialog);
    const HGDIOBJ kept = ::SelectObject(dc, box.font);
    TEXTMETRICW font{};
    ::GetTextMetricsW(dc, &font);
    const double scale = pairfold::form::scale_for(font.tmHeight);
    const int margin = pairfold::form::scaled(designedMargin, scale);
    const int buttonWidth = pairfold::form::scaled(designedButtonWidth, scale);
    const int buttonHeight = pairfold::form::scaled(designedButtonHeight, scale);
    const auto lines = pairfold::form::wrapped(as_utf16(box.text), (work.right - work.left) / 2,
                                               [dc](std::u16string_view piece) { return widthOf(dc, piece); });
    int textWidth = 0;
    std::wstring shown;
    for (const std::u16string& line : lines) {
        textWidth = std::max(textWidth, widthOf(dc, line));
        if (!shown.empty())
            shown += L"\r\n";
        shown += pairfold::as_wide(line);
    }
    // Room for the caption beside the title bar's buttons, so that it is never cut.
    const int captionRoom =
        pairfold::form::caption_room(widthOf(dc, as_utf16(applicationTitle())), 3 * ::GetSystemMetrics(SM_CXSIZE) + margin);
    ::SelectObject(dc, kept);
    ::ReleaseDC(dialog, dc);
    const int textHeight = static_cast<int>(std::max<std::size_t>(lines.size(), 1)) * font.tmHeight;

    const int icon = ::GetSystemMetrics(SM_CXICON);
    const int textLeft = margin + icon + margin;
    const int clientWidth = std::max({textLeft + textWidth + 2 + margin, buttonWidth + 2 * margin, captionRoom});
    const int body = std::max(icon, textHeight);
    const int clientHeight = margin + body + margin + buttonHeight + margin;

    HWND picture = child(dialog, L"STATIC", nullptr, SS_ICON, -1, {margin, margin, margin + icon, margin + icon}, box.font);
    ::SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_HAND)), 0);
    const int textTop = margin + (body - textHeight) / 2;
    child(dialog, L"STATIC", shown.c_str(), SS_LEFT | SS_NOPREFIX, textId,
          {textLeft, textTop, textLeft + textWidth + 2, textTop + textHeight}, box.font);
    const int buttonLeft = (clientWidth - buttonWidth) / 2;
    const int buttonTop = margin + body + margin;
    HWND ok = child(dialog, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
                    {buttonLeft, buttonTop, buttonLeft + buttonWidth, buttonTop + buttonHeight}, box.font);

    RECT outer{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    const int width = std::min<int>(outer.right - outer.left, work.right - work.left);
    const int height = std::min<int>(outer.bottom - outer.top, work.bottom - work.top);
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    ::SetWindowPos(dialog, HWND_TOP, left, top, width, height, SWP_NOACTIVATE);
    ::SetFocus(ok);
}

INT_PTR CALLBACK boxProc(HWND dialog, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_INITDIALOG:
        ::SetWindowLongPtrW(dialog, DWLP_USER, l);
        layOut(dialog, *reinterpret_cast<Box*>(l));
        return FALSE;  // the focus is set: on OK
    case WM_COMMAND:
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)
            ::EndDialog(dialog, IDOK);
        return TRUE;
    case WM_CTLCOLORSTATIC:  // the message on the dialog's face, not on a band of the DC's white
        ::SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
    default:
        return FALSE;
    }
}

// A dialog with no controls of its own (they are made at WM_INITDIALOG), no menu and the default class.
struct alignas(DWORD) Template {
    DLGTEMPLATE dialog;
    WORD menu;
    WORD windowClass;
    WORD title;
};

}  // namespace

void showFailureBox(const std::string& text, HWND owner)
{
    Box box;
    box.text = pairfold::wide(text);
    Template layout{};
    layout.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    ::MessageBeep(MB_ICONHAND);
    ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &layout.dialog, owner, boxProc, reinterpret_cast<LPARAM>(&box));
    if (box.font != nullptr)
        ::DeleteObject(box.font);
}
