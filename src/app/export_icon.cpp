// Writes the program's icon, as the program draws it, to a PNG file: export-icon FILE.
// Used by the build so that the installed 16 x 16 icon is the very picture of the window.
#include "application.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: export-icon FILE.png\n");
        return 2;
    }
    return iconImage().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
