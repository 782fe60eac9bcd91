#include "application.h"

#include "Unit1.h"
#include "failure_box.h"

#include "failure.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Makes the folder of `path` (the path itself when it is a folder) the current one, and returns the
// catalogue's name there, or an empty name for a folder. Throws the file error that stops it.
std::string enterFolderOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw pairfold::Failure::file(errno, path);
    if (S_ISDIR(st.st_mode)) {
        if (::chdir(path.c_str()) != 0)
            throw pairfold::Failure::file(errno, path);
        return {};
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;  // in the current folder
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (::chdir(folder.c_str()) != 0)
        throw pairfold::Failure::file(errno, path);
    return path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<TForm1> startPairfold(const std::vector<std::string>& paths)
{
    // The title names the taskbar entry, the window class and every error box. No display name is
    // set: on X11 Qt would append it to the window's caption.
    QApplication::setApplicationName(applicationTitleFrom(QApplication::applicationFilePath()));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setDesktopFileName(QStringLiteral("org.pairfold.Pairfold"));  // ties the window to its menu entry

    std::string catalogue;
    if (!paths.empty()) {
        try {
            catalogue = enterFolderOf(paths.front());
        } catch (const pairfold::Failure& failure) {
            const std::string text = failure.file_name() + ": " + failure.display_text();
            std::fprintf(stderr, "%s: %s\n", QApplication::applicationName().toUtf8().constData(), text.c_str());
            showFailureBox(QString::fromStdString(text));
            return nullptr;
        }
    }
    auto form = std::make_unique<TForm1>();
    if (!catalogue.empty())
        form->setCatalogue(catalogue);
    QObject::connect(form.get(), &TForm1::runFailed, &showFailureBox);
    form->show();
    return form;
}
