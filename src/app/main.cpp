// Pairfold: creates the application and its one window, and runs the message loop until the window
// is closed. Nothing else happens at start: no file is read and no setting is loaded.
#include "Unit1.h"
#include "application.h"
#include "failure_box.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The title names the taskbar entry, the window class and every error box. No display name is
    // set: on X11 Qt would append it to the window's caption.
    QApplication::setApplicationName(applicationTitleFrom(QApplication::applicationFilePath()));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setDesktopFileName(QStringLiteral("pairfold"));  // ties the window to its menu entry

    TForm1 Form1;
    QObject::connect(&Form1, &TForm1::runFailed, &showFailureBox);
    Form1.show();
    application.exec();
    return 0;
}
