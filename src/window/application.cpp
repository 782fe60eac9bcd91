#include "application.h"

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
