#include "failure_box.h"

#include <QApplication>
#include <QMessageBox>

void showFailureBox(const QString& text)
{
    // Over the window that was active, when there is one; modal for the whole program either way.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);  // a catalogue text is never read as markup
    box.exec();
}
