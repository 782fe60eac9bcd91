// The program's one failure display on Windows: a small dialog of its own, as a message box looks (the
// stop icon, the text, OK), but with the text wrapped by the form's rule within half the screen's
// work area, a run without a blank broken where it must: a message box keeps such a run on one line,
// however wide.
#pragma once

#include <string>

#include <windows.h>

// Shows `text` (UTF-8) captioned with the application title, over `owner`, which it disables until
// OK, Enter or Escape closes it.
void showFailureBox(const std::string& text, HWND owner = nullptr);
