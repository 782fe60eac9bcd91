// What the program takes from its own file and draws for itself: the application title and the icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The application title for a program file: the name without its folder, cut before its first full
// stop, the first character kept as it is and the rest in lower case, at most 255 characters.
// "/opt/MyTool.Stars.exe" gives "Mytool".
QString applicationTitleFrom(const QString& programFile);

// The 16 x 16 icon, fully opaque: a black square, a large yellow disc upper left, a smaller red disc
// lower right.
QImage iconImage();
QIcon applicationIcon();
