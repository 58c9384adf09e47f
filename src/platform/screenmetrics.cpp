#include "screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr float TwipsPerInch = 1440.0f;
constexpr float ReferenceTwipsPerPixel = 15.0f;

float twipsPerPixel(qreal dpi) {
    if (dpi <= 0.0)
        return ReferenceTwipsPerPixel;
    return TwipsPerInch / static_cast<float>(dpi);
}

} // namespace

float QtScreenMetrics::twipsPerPixelX() const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? twipsPerPixel(screen->logicalDotsPerInchX()) : ReferenceTwipsPerPixel;
}

float QtScreenMetrics::twipsPerPixelY() const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? twipsPerPixel(screen->logicalDotsPerInchY()) : ReferenceTwipsPerPixel;
}

float QtScreenMetrics::screenWidthTwips() const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0.0f;
    const QRect desktop = screen->virtualGeometry();
    return static_cast<float>(desktop.x() + desktop.width()) * twipsPerPixelX();
}

QList<QRect> QtScreenMetrics::screenRects() const {
    QList<QRect> rects;
    for (const QScreen *screen : QGuiApplication::screens())
        rects.append(screen->geometry());
    return rects;
}

ScreenWatcher::ScreenWatcher(QObject *parent)
    : QObject(parent) {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        emit changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenWatcher::changed);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenWatcher::changed);
}

void ScreenWatcher::watch(QScreen *screen) {
    connect(screen, &QScreen::geometryChanged, this, &ScreenWatcher::changed);
    connect(screen, &QScreen::virtualGeometryChanged, this, &ScreenWatcher::changed);
}
