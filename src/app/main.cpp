// Pairfold: creates the application and its one window, and runs the message loop until the window
// is closed. Nothing else happens at start: no file is read and no setting is loaded.
//
//   Pairfold [FOLDER | CATALOGUE]
#include "Unit1.h"
#include "application.h"

#include <QApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    // Past a file-size limit a write then fails with EFBIG, shown as any failed write, rather than
    // killing the program with half a line written.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(PAIRFOLD_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts a double-star catalogue into a .sup catalogue in a window: press Start.\n"
        "Started on a folder, works there on SAC_DSTARS.txt; started on a file, works in its folder on that file."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("path"), QStringLiteral("The folder to work in, or the catalogue to read."),
                                 QStringLiteral("[FOLDER | CATALOGUE]"));
    parser.process(application);  // --help and --version answer here and exit
    const QStringList paths = parser.positionalArguments();
    if (paths.size() > 1) {
        std::fprintf(stderr, "Pairfold: one folder or catalogue at most\n%s", qPrintable(parser.helpText()));
        return 2;
    }

    const std::unique_ptr<TForm1> Form1 = startPairfold(paths);
    if (!Form1)
        return 1;
    application.exec();
    return 0;
}
