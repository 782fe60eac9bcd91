// What the program takes from its own file, and what it does before its message loop, on Windows.
#pragma once

#include "Unit1.h"

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

// The application title, from the .exe's name by the form's rule: "MyTool.Stars.exe" gives "Mytool".
// It captions every error box.
const std::wstring& applicationTitle();

// Writes `text` (UTF-8) where the one who started the program reads it: to the handle inherited for
// standard output (or error) when there is one, a pipe or a file, as its bytes; else to the console
// of the process that started this one, in UTF-16. False when there is neither, or the write failed.
bool answerOnTheConsole(const std::string& text, bool error);

// The application window: the program's entry on the taskbar, with the application title and the
// program's icon, owning the form (an owned window has no entry of its own), as the platform the
// program comes from does. It is never seen itself: it stands at the middle of the screen with no
// size. The taskbar's restore and close reach the form through it, and its activation goes on to the
// form, or to the error box over the form. Null when Windows cannot make it.
HWND makeApplicationWindow(HINSTANCE instance);

// Everything the program does before its message loop: the window, made over the folder or catalogue
// of `paths` (at most one) and shown. A path that cannot be used shows its file error in the error box,
// and a window that cannot be made shows "I/O error N." from the system; then the result is empty.
// The form is owned by `application`, shown with it.
std::unique_ptr<TForm1> startPairfold(HINSTANCE instance, const std::vector<std::string>& paths, int show,
                                      HWND application = nullptr);
