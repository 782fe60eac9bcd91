#include "application.h"

#include "Unit1.h"
#include "failure_box.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

QString applicationTitleFrom(const QString& programFile)
{
    QString name = programFile.mid(programFile.lastIndexOf(QLatin1Char('/')) + 1);
    const auto stop = name.indexOf(QLatin1Char('.'));
    if (stop >= 0)
        name.truncate(stop);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    name.truncate(255);
    return name;
}

QImage iconImage()
{
    QImage image(16, 16, QImage::Format_RGB32);  // no alpha channel: opaque by construction
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 0));
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QRectF(10, 10, 5, 5));
    return image;
}

QIcon applicationIcon()
{
    return QIcon(QPixmap::fromImage(iconImage()));
}

std::unique_ptr<TForm1> startPairfold()
{
    // The title names the taskbar entry, the window class and every error box. No display name is
    // set: on X11 Qt would append it to the window's caption.
    QApplication::setApplicationName(applicationTitleFrom(QApplication::applicationFilePath()));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setDesktopFileName(QStringLiteral("pairfold"));  // ties the window to its menu entry

    auto form = std::make_unique<TForm1>();
    QObject::connect(form.get(), &TForm1::runFailed, &showFailureBox);
    form->show();
    return form;
}
