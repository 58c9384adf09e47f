#pragma once

#include <QCursor>
#include <QIcon>
#include <QList>
#include <QPixmap>

// The program's own pictures, compiled in from assets/.
namespace Pictures {

QIcon windowIcon();         // 16 to 128 px, for panels of every density
QPixmap unsavedIndicator(); // 14 x 14, the save symbol in colour
QPixmap savedIndicator();   // 14 x 14, the same symbol greyed out
QPixmap donationButton();   // 62 x 31
QList<QIcon> tabImages();   // the five 16 x 16 images, image 1 first
QCursor handCursor();       // 32 x 32 monochrome, hot spot at the fingertip (13, 9)

} // namespace Pictures
