// What the program takes from its own file and draws for itself: the application title and the icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class TForm1;

// The application title for a program file: the name without its folder, cut before its first full
// stop, the first character kept as it is and the rest in lower case, at most 255 characters.
// "/opt/MyTool.Stars.exe" gives "Mytool".
QString applicationTitleFrom(const QString& programFile);

// The icon, fully opaque: a black square, a large yellow disc upper left, a smaller red disc lower
// right. Designed at 16 x 16; the same drawing at `size` pixels for larger title bars and desktops.
QImage iconImage(int size = 16);
// The sizes the icon is offered at, the designed 16 first.
inline constexpr int iconSizes[] = {16, 32, 48, 64, 128, 256};
QIcon applicationIcon();

// Everything the program does before its message loop, on the application already made: the title
// from the program file, the icon, the desktop entry, and the main window, shown, with its failures
// going to the error box.
//
// `paths` holds at most one path, its bytes as the file system takes them (not necessarily UTF-8). A
// folder is where the runs work; a file is the catalogue they read, and its folder (of the path as
// given, a link not followed) is where they work. Nothing is read here. A path that is not there, or
// a folder that cannot be entered, is shown in the error box (bytes that are not UTF-8 shown as
// U+FFFD) and on stderr (as they are) instead, and no window is made: the result is empty.
std::unique_ptr<TForm1> startPairfold(const std::vector<std::string>& paths = {});
