// The one window on Windows, native Win32, over the same conversion as the Qt window on Linux. The
// form's class is "TForm1", its controls Button1 (Start), Edit1 to Edit3 (the limits), CheckBox1
// (Sort) and Label1 to Label3. Start runs the conversion on the window's thread, in the current
// folder, and shows a failure in an error box captioned with the application title (from the .exe's
// name: "MyTool.Stars.exe" gives "Mytool").
#pragma once

#include <string>

#include <windows.h>

struct TForm1 {
    HWND window = nullptr;
    HWND Button1 = nullptr, Edit1 = nullptr, Edit2 = nullptr, Edit3 = nullptr, CheckBox1 = nullptr;
    HWND Label1 = nullptr, Label2 = nullptr, Label3 = nullptr;
    std::wstring title;         // the application title, which captions the error box
    std::string catalogue;      // what every Start reads
};

// Makes the window (its class registered the first time), not yet shown, its runs reading `catalogue`.
const TForm1& createForm1(HINSTANCE instance, const std::string& catalogue);

// Runs the message loop, the dialog keys included, until the window is closed.
int runMessageLoop();

// Shows `text` (UTF-8) in the error box: OK and the stop icon, modal for the whole program.
void showFailure(const std::string& text);

// Makes the folder of `path` (the path itself when it is a folder) the current one and sets
// `catalogue` to the file's name for a file. A path that cannot be used shows its file error in the
// error box and gives false.
bool enterFolderOf(const std::wstring& path, std::string& catalogue);
