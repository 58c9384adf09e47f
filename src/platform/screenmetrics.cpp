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

float QtScreenMetrics::devicePixelRatio() const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<float>(screen->devicePixelRatio()) : 1.0f;
}

float QtScreenMetrics::screenWidthTwips() const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0.0f;
    const QRect desktop = screen->virtualGeometry();
    return static_cast<float>(desktop.x() + desktop.width()) * twipsPerPixelX();
}

QRectF QtScreenMetrics::workAreaTwips() const {
    // The monitor at the desktop's right edge, the topmost of them when
    // several end there; Qt takes its free part from _NET_WORKAREA.
    const QScreen *right = nullptr;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        if (!right || g.right() > right->geometry().right() ||
            (g.right() == right->geometry().right() && g.top() < right->geometry().top()))
            right = screen;
    }
    if (!right)
        return {};
    const QRect free = right->availableGeometry();
    const float fx = twipsPerPixelX();
    const float fy = twipsPerPixelY();
    return QRectF(free.x() * fx, free.y() * fy, free.width() * fx, free.height() * fy);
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
