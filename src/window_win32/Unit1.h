// The one window on Windows: the controls of the form's table (form.h), drawn with native Win32
// controls. The rules are the form's: Button1Click and CheckBox1Click hand Start and Sort to it, and a
// failure goes to the error box (failure_box.h). What is Win32's own stays here: the window class
// "TForm1", the font, the dialog keys, the keyboard focus kept across a switch away and back, and
// what a screen reader is told.
#pragma once

#include "form.h"

#include <memory>
#include <string>

#include <windows.h>

class TForm1 final : public pairfold::form::FormView {
public:
    // Makes the window (its class registered the first time), not yet shown, its runs reading
    // `catalogue`, owned by `application` when given (the application window, which then stands
    // for it on the taskbar, and which its minimise minimises). Null when Windows cannot make it,
    // with GetLastError() saying why.
    static std::unique_ptr<TForm1> create(HINSTANCE instance, const std::string& catalogue, HWND application = nullptr);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1();

    HWND window = nullptr;
    HWND Button1 = nullptr;
    HWND Edit1 = nullptr;
    HWND Edit2 = nullptr;
    HWND Edit3 = nullptr;
    HWND CheckBox1 = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND Label3 = nullptr;

    void Button1Click();
    void CheckBox1Click();

    // The ratio in use: the text height the window font gives, over the designed one.
    double scale() const { return scale_; }
    // Handles one message of the program's loop, the dialog keys included.
    void dispatch(MSG& message);

private:
    TForm1() = default;
    bool makeControls();
    HWND handle(pairfold::form::Id id) const;

    // What the form asks of the window.
    std::string text(pairfold::form::Id box) const override;
    bool checked(pairfold::form::Id checkBox) const override;
    void enable(pairfold::form::Id control, bool on) override;
    void focus(pairfold::form::Id control) override;
    void show_failure(const std::string& text) override;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    static LRESULT CALLBACK controlProc(HWND control, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR form);
    LRESULT onMessage(UINT message, WPARAM w, LPARAM l);

    std::string catalogue_;
    HFONT font_ = nullptr;
    double scale_ = 1.0;
    HWND focused_ = nullptr;  // the control that had the focus when the window was last deactivated
    HWND application_ = nullptr;  // the owner that stands for the window on the taskbar, if any
};

// Runs the message loop until the window is closed.
int runMessageLoop(TForm1& form);
