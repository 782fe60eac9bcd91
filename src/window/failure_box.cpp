#include "failure_box.h"

#include "form.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QTimer>
#include <QWindow>

namespace {

// Asks a window that the window system made maximised or full screen to be back in no state.
class BoxKeepsItsSize : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (window != nullptr && event->type() == QEvent::WindowStateChange && event->spontaneous() &&
            window->windowStates().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen))
            QTimer::singleShot(0, window, [window] { window->setWindowStates(Qt::WindowNoState); });
        return false;
    }
};

}  // namespace

void showFailureBox(const QString& text)
{
    // Over the window that was active, when there is one; modal for the whole program either way.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // A box offers close only: Qt draws the frame itself on Wayland, with minimise and maximise buttons
    // unless told otherwise.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Its size is its own, but a Wayland compositor may maximise it all the same (Qt's frame there draws
    // a maximise button on every window, and the compositor has a key of its own), and it ends the
    // connection of a window that does not take the size it configures. There the window under the
    // box is left free to take that size for the moment (the box's own limits stay), and the box asks
    // at once to be back at its own.
    BoxKeepsItsSize keeper;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        QTimer::singleShot(0, &box, [&box, &keeper] {
            if (QWindow* window = box.windowHandle()) {
                window->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
                window->installEventFilter(&keeper);
            }
        });
    // The message in the form's lines, at most half the screen wide, as the Windows box shows it: a
    // long path breaks after its separators. The box's own label, whose text is the box's text (what
    // Ctrl+C copies), stays as it is but hidden; a label in its place shows the lines, and gives a
    // screen reader the text as it stands.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (label != nullptr && grid != nullptr) {
        const QScreen* screen = box.parentWidget() != nullptr ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
        const QFontMetrics metrics(label->font());
        QStringList lines;
        for (const std::u16string& line :
             pairfold::form::wrapped(text.toStdU16String(), screen->availableGeometry().width() / 2,
                                     [&metrics](std::u16string_view piece) {
                                         return metrics.horizontalAdvance(
                                             QString::fromUtf16(piece.data(), qsizetype(piece.size())));
                                     }))
            lines << QString::fromStdU16String(line);
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        auto* shown = new QLabel(lines.join(QLatin1Char('\n')), &box);
        shown->setTextFormat(Qt::PlainText);
        shown->setAccessibleName(text);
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
