// Writes the program's icon, as the program draws it, to PNG files: export-icon FOLDER writes
// FOLDER/pairfold-N.png for each size the window offers. Used by the build so that the installed
// icons are the very pictures of the window.
#include "application.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: export-icon FOLDER\n");
        return 2;
    }
    for (const int size : iconSizes) {
        const QString file = QStringLiteral("%1/pairfold-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!iconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "export-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
