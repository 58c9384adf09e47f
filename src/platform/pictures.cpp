#include "pictures.h"

#include <QBitmap>
#include <QFile>
#include <QImage>

namespace Pictures {

QIcon windowIcon() {
    QIcon icon;
    for (const char *name :
         {":/appicon16.xpm", ":/appicon32.xpm", ":/appicon48.xpm", ":/appicon64.xpm"}) {
        const QString path = QString::fromLatin1(name);
        if (QFile::exists(path))
            icon.addPixmap(QPixmap(path));
    }
    return icon;
}

QPixmap unsavedIndicator() {
    return QPixmap(QStringLiteral(":/floppy.xpm"));
}

QPixmap savedIndicator() {
    return QPixmap(QStringLiteral(":/floppy_grey.xpm"));
}

QPixmap donationButton() {
    return QPixmap(QStringLiteral(":/donate.xpm"));
}

QList<QIcon> tabImages() {
    QList<QIcon> images;
    for (int i = 1; i <= 5; ++i)
        images.append(QIcon(QPixmap(QStringLiteral(":/image%1.xpm").arg(i))));
    return images;
}

QCursor handCursor() {
    // A true two-colour pointer: black where the drawing is black, white
    // where it is white, see-through elsewhere.
    const QImage image =
        QImage(QStringLiteral(":/hand.xpm")).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return QCursor(Qt::PointingHandCursor);
    const QBitmap bitmap =
        QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor));
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask());
    return QCursor(bitmap, mask, 13, 9);
}

} // namespace Pictures
