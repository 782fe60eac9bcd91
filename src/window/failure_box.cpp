#include "failure_box.h"

#include "form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// The text as the box shows it: a zero-width space wherever the form lets a run without a blank break
// (a label breaks lines only at such opportunities).
QString breakableAnywhere(const QString& text)
{
    return QString::fromStdU16String(pairfold::form::with_breaks_marked(text.toStdU16String(), u'\u200B'));
}

}  // namespace

void showFailureBox(const QString& text)
{
    // Over the window that was active, when there is one; modal for the whole program either way.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);  // a catalogue text is never read as markup
    // A long message wraps, breaking anywhere where it has no blank, so that the box keeps within
    // the screen (the box then takes at most about half its width). The box's own label, whose text
    // is the box's text (what Ctrl+C copies), stays as it is but hidden; a label in its place shows
    // the breakable text.
    const QString breakable = breakableAnywhere(text);
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (breakable != text && label != nullptr && grid != nullptr) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        auto* shown = new QLabel(breakable, &box);
        shown->setTextFormat(Qt::PlainText);
        shown->setWordWrap(true);
        shown->setAlignment(label->alignment());
        shown->setContentsMargins(label->contentsMargins());
        shown->setTextInteractionFlags(label->textInteractionFlags());
        label->hide();
        grid->addWidget(shown, row, column, rows, columns);
    }

    // A box sized to a short message is narrower than its title bar needs, and the window manager
    // cuts the caption ("Pa...d"). Room for the caption, and for the frame's icon and three buttons
    // beside it, keeps it whole.
    const int captionRoom = pairfold::form::caption_room(QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()), 140);
    if (grid != nullptr)
        grid->addItem(new QSpacerItem(captionRoom, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    box.exec();
}
