#include "application.h"

#include "Unit1.h"
#include "failure_box.h"
#include "x11_states.h"

#include "form.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <exception>

QString applicationTitleFrom(const QString& programFile)
{
    return QString::fromStdU16String(
        pairfold::form::application_title(programFile.toStdU16String(), [](std::u16string_view rest) {
            return QString::fromUtf16(rest.data(), qsizetype(rest.size())).toLower().toStdU16String();
        }));
}

QImage iconImage(int size)
{
    QImage image(size, size, QImage::Format_RGB32);  // no alpha channel: opaque by construction
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 0));
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QRectF(10, 10, 5, 5));
    return image;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : iconSizes)
        icon.addPixmap(QPixmap::fromImage(iconImage(size)));
    return icon;
}

std::unique_ptr<TForm1> startPairfold(const std::vector<std::string>& paths)
{
    // The title names the taskbar entry, the window class and every error box. No display name is
    // set: on X11 Qt would append it to the window's caption.
    QApplication::setApplicationName(applicationTitleFrom(QApplication::applicationFilePath()));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setDesktopFileName(QStringLiteral("org.pairfold.Pairfold"));  // ties the window to its menu entry
    followDeletedWindowStates();

    std::string catalogue;
    if (!paths.empty()) {
        try {
            catalogue = pairfold::form::enter_folder_of(paths.front());
        } catch (const std::exception& failure) {
            const std::string text = pairfold::form::path_failure_text(failure);
            std::fprintf(stderr, "%s: %s\n", QApplication::applicationName().toUtf8().constData(), text.c_str());
            showFailureBox(QString::fromStdString(text));
            return nullptr;
        }
    }
    auto form = std::make_unique<TForm1>();
    if (!catalogue.empty())
        form->setCatalogue(catalogue);
    // A taskbar shows the window's icon name where it has one: the application title, as the platform
    // the program comes from shows it, where the caption stays "Pairfold".
    form->setWindowIconText(QApplication::applicationName());
    QObject::connect(form.get(), &TForm1::runFailed, &showFailureBox);
    form->show();
    return form;
}
