#include "failure_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

void showFailureBox(const QString& text)
{
    // Over the window that was active, when there is one; modal for the whole program either way.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);  // a catalogue text is never read as markup

    // A box sized to a short message is narrower than its title bar needs, and the window manager
    // cuts the caption ("Pa...d"). Room for the caption, and for the frame's icon and three buttons
    // beside it, keeps it whole.
    const int captionRoom = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) * 3 / 2 + 140;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionRoom, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    box.exec();
}
