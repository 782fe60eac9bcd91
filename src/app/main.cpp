// Pairfold: creates the application and its one window, and runs the message loop until the window
// is closed. Nothing else happens at start: no file is read and no setting is loaded.
//
//   Pairfold [FOLDER | CATALOGUE]
//
// --help, --version and bad usage answer before any display is opened, so they work without one. Without a
// display, or with one that cannot be reached, the program says so in one line and exits 1.
#include "Unit1.h"
#include "application.h"
#include "form.h"
#include "system.h"

#include <QApplication>
#include <QByteArray>
#include <QList>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

namespace {

constexpr const char* no_display =
    "Pairfold: no display to open the window on; pairfold-convert converts without one\n";
constexpr const char* unreachable_display =
    "Pairfold: the display cannot be opened; pairfold-convert converts without one\n";

bool set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether Qt has a platform to start: one named in QT_QPA_PLATFORM, or an X11 or Wayland display.
bool aDisplayIsNamed() { return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY"); }

// While the application is made, Qt's messages are held back: a display that cannot be reached ends
// in Qt's fatal message after a few lines of its own and of its platform plugin's (some of them in no
// category, as the Wayland plugin's "Failed to create wl_display"), and then the program says so in
// one line and exits 1. Once the application stands, the held lines go out as they would have.
QList<QPair<QtMsgType, QString>> heldMessages;
QtMessageHandler qtsOwnHandler = nullptr;

void holdPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(unreachable_display, stderr);
        std::_Exit(1);
    }
    (void)context;
    heldMessages.append({type, message});
}

}  // namespace

int main(int argc, char** argv)
{
    pairfold::let_writes_fail_past_a_size_limit();

    // Help, the version and bad usage answer before any display is opened. Qt's own options (-style,
    // -platform...) are read by Qt once there is a display, and taken out of argv before the rest.
    using Action = pairfold::form::Arguments::Action;
    const auto answer = [](const pairfold::form::Arguments& arguments) {  // for all but Open
        const pairfold::form::Answer said = pairfold::form::answer_to(arguments, true);
        std::FILE* const to = said.to_error ? stderr : stdout;
        const bool written = std::fputs(said.text.c_str(), to) >= 0 && std::fflush(to) == 0;
        return written ? said.status : said.status_unwritten;
    };
    const auto argumentsOf = [](int count, char** values) {
        return pairfold::form::read_arguments(std::vector<std::string>(values + 1, values + count));
    };
    const pairfold::form::Arguments given = argumentsOf(argc, argv);
    if (given.action == Action::Help || given.action == Action::Version ||
        (given.action == Action::BadUsage && !aDisplayIsNamed()))
        return answer(given);
    if (!aDisplayIsNamed()) {
        std::fputs(no_display, stderr);
        return 1;
    }

    // Where an X display is named as well as a Wayland one (XWayland), X11: there the window stands
    // at its designed corner, which Wayland leaves to the compositor.
    if (!set("QT_QPA_PLATFORM") && set("DISPLAY") && set("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    qtsOwnHandler = qInstallMessageHandler(holdPlatformMessages);
    QApplication application(argc, argv);  // takes its own options (-platform, -style...) out of argv
    qInstallMessageHandler(qtsOwnHandler);
    for (const auto& [type, message] : heldMessages)
        qt_message_output(type, QMessageLogContext(), message);
    QApplication::setApplicationVersion(QStringLiteral(PAIRFOLD_VERSION));

    // The paths are bytes, as the file system has them: taken from argv, not through Qt's decoding.
    const pairfold::form::Arguments arguments = argumentsOf(argc, argv);
    if (arguments.action != Action::Open)
        return answer(arguments);

    const std::unique_ptr<TForm1> Form1 = startPairfold(arguments.paths);
    if (!Form1)
        return 1;
    application.exec();
    return 0;
}
