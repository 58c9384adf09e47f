#include "screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr float TwipsPerInch = 1440.0f;
constexpr float ReferenceTwipsPerPixel = 15.0f;

float twipsPerPixel(qreal dpi)
{
    if (dpi <= 0.0)
        return ReferenceTwipsPerPixel;
    return TwipsPerInch / static_cast<float>(dpi);
}

} // namespace

float QtScreenMetrics::twipsPerPixelX() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? twipsPerPixel(screen->logicalDotsPerInchX()) : ReferenceTwipsPerPixel;
}

float QtScreenMetrics::twipsPerPixelY() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? twipsPerPixel(screen->logicalDotsPerInchY()) : ReferenceTwipsPerPixel;
}

float QtScreenMetrics::screenWidthTwips() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0.0f;
    const QRect desktop = screen->virtualGeometry();
    return static_cast<float>(desktop.x() + desktop.width()) * twipsPerPixelX();
}
