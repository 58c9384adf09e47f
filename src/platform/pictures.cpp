#include "pictures.h"

#include <QBitmap>
#include <QImage>

namespace Pictures {

// The pictures are compiled in as PNG, converted at build time from the XPM drawings in
// assets/: PNG decodes in a fraction of the time the XPM text takes to parse.

QIcon windowIcon() {
    // The large sizes are for panels of high pixel density; the window system takes
    // every size when the window is made, so they are all decoded then.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/appicon%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap unsavedIndicator() {
    return QPixmap(QStringLiteral(":/floppy.png"));
}

QPixmap savedIndicator() {
    return QPixmap(QStringLiteral(":/floppy_grey.png"));
}

QPixmap donationButton() {
    return QPixmap(QStringLiteral(":/donate.png"));
}

QList<QIcon> tabImages() {
    QList<QIcon> images;
    for (int i = 1; i <= 5; ++i) {
        QIcon image;
        image.addFile(QStringLiteral(":/image%1.png").arg(i), QSize(16, 16));
        images.append(image);
    }
    return images;
}

QCursor handCursor() {
    // A true two-colour pointer: black where the drawing is black, white
    // where it is white, see-through elsewhere.
    const QImage image =
        QImage(QStringLiteral(":/hand.png")).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return QCursor(Qt::PointingHandCursor);
    const QBitmap bitmap =
        QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor));
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask());
    return QCursor(bitmap, mask, 13, 9);
}

} // namespace Pictures
