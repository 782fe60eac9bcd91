// Pairfold: creates the application and its one window, and runs the message loop until the window
// is closed. Nothing else happens at start: no file is read and no setting is loaded.
//
//   Pairfold [FOLDER | CATALOGUE]
//
// --help and --version answer before any display is opened, so they work without one. Without a
// display, or with one that cannot be reached, the program says so in one line and exits 1.
#include "Unit1.h"
#include "application.h"

#include <QApplication>
#include <QByteArray>
#include <QList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* help =
    "Usage: Pairfold [options] [FOLDER | CATALOGUE]\n"
    "Converts a double-star catalogue into a .sup catalogue in a window: press Start.\n"
    "Started on a folder, works there on SAC_DSTARS.txt; started on a file, works in its folder on that file.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Displays help on commandline options.\n"
    "  -v, --version  Displays version information.\n"
    "\n"
    "Arguments:\n"
    "  FOLDER | CATALOGUE  The folder to work in, or the catalogue to read.\n"
    "\n"
    "Without a display, pairfold-convert does the same conversion on the command line.\n";

constexpr const char* no_display =
    "Pairfold: no display to open the window on; pairfold-convert converts without one\n";
constexpr const char* unreachable_display =
    "Pairfold: the display cannot be opened; pairfold-convert converts without one\n";

bool is(const char* argument, const char* a, const char* b) { return std::strcmp(argument, a) == 0 || std::strcmp(argument, b) == 0; }

bool set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether Qt has a platform to start: one named in QT_QPA_PLATFORM, or an X11 or Wayland display.
bool aDisplayIsNamed() { return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY"); }

// While the application is made, Qt's platform messages are held back: a display that cannot be
// reached ends in Qt's fatal message after a few lines of its own, and then the program says so in
// one line and exits 1. Once the application stands, the held lines go out as they would have.
QList<QPair<QtMsgType, QString>> heldMessages;
QtMessageHandler qtsOwnHandler = nullptr;

void holdPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(unreachable_display, stderr);
        std::_Exit(1);
    }
    if (context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0) {
        heldMessages.append({type, message});
        return;
    }
    if (qtsOwnHandler != nullptr)
        qtsOwnHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write then fails with EFBIG, shown as any failed write, rather than
    // killing the program with half a line written.
    std::signal(SIGXFSZ, SIG_IGN);

    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (is(argv[i], "-h", "--help")) {
            std::fputs(help, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (is(argv[i], "-v", "--version")) {
            std::printf("Pairfold %s\n", PAIRFOLD_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    if (!aDisplayIsNamed()) {
        std::fputs(no_display, stderr);
        return 1;
    }

    qtsOwnHandler = qInstallMessageHandler(holdPlatformMessages);
    QApplication application(argc, argv);  // takes its own options (-platform, -style...) out of argv
    qInstallMessageHandler(qtsOwnHandler);
    for (const auto& [type, message] : heldMessages)
        qt_message_output(type, QMessageLogContext(), message);
    QApplication::setApplicationVersion(QStringLiteral(PAIRFOLD_VERSION));

    // The paths are bytes, as the file system has them: taken from argv, not through Qt's decoding.
    std::vector<std::string> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
        } else if (options && argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "Pairfold: unknown option '%s'\n%s", argv[i], help);
            return 2;
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    if (paths.size() > 1) {
        std::fprintf(stderr, "Pairfold: one folder or catalogue at most\n%s", help);
        return 2;
    }

    const std::unique_ptr<TForm1> Form1 = startPairfold(paths);
    if (!Form1)
        return 1;
    application.exec();
    return 0;
}
