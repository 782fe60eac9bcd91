// Pairfold: creates the application and its one window, and runs the message loop until the window
// is closed. Nothing else happens at start: no file is read and no setting is loaded.
#include "Unit1.h"
#include "application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const std::unique_ptr<TForm1> Form1 = startPairfold();
    application.exec();
    return 0;
}
