#include "pictures.h"

#include <QBitmap>
#include <QImage>
#include <QImageReader>

namespace {

// The pictures are compiled in as PNG, converted at build time from the XPM drawings in
// assets/. Told the format, and told not to guess it, the reader uses Qt's own PNG
// decoder at once; guessing would first load every image plugin installed (GIF, JPEG,
// ICO and their libraries) to ask each whether it reads PNG.
QImage decoded(const QString &name) {
    QImageReader reader(QStringLiteral(":/") + name + QStringLiteral(".png"), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap picture(const QString &name) {
    return QPixmap::fromImage(decoded(name));
}

} // namespace

namespace Pictures {

QIcon windowIcon() {
    // Up to 128 px, for panels of high pixel density. The window keeps these for as long
    // as it lives and hands every size to the window system, so the 256 px drawing goes
    // to the icon theme only, where launchers find it.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128})
        icon.addPixmap(picture(QStringLiteral("appicon%1").arg(size)));
    return icon;
}

QPixmap unsavedIndicator() {
    return picture(QStringLiteral("floppy"));
}

QPixmap savedIndicator() {
    return picture(QStringLiteral("floppy_grey"));
}

QPixmap donationButton() {
    return picture(QStringLiteral("donate"));
}

QList<QIcon> tabImages() {
    QList<QIcon> images;
    for (int i = 1; i <= 5; ++i)
        images.append(QIcon(picture(QStringLiteral("image%1").arg(i))));
    return images;
}

QCursor handCursor() {
    // A true two-colour pointer: black where the drawing is black, white
    // where it is white, see-through elsewhere.
    const QImage image = decoded(QStringLiteral("hand")).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return QCursor(Qt::PointingHandCursor);
    const QBitmap bitmap =
        QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor));
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask());
    return QCursor(bitmap, mask, 13, 9);
}

} // namespace Pictures
