#include "screenmetrics.h"

#include "nativewindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace {

constexpr float TwipsPerInch = 1440.0f;
constexpr float ReferenceTwipsPerPixel = 15.0f;

float twipsPerPixel(qreal dpi) {
    if (dpi <= 0.0)
        return ReferenceTwipsPerPixel;
    return TwipsPerInch / static_cast<float>(dpi);
}

} // namespace

QtScreenMetrics::QtScreenMetrics() {
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    const auto forget = [this] { m_heads.reset(); };
    const auto watch = [this, forget](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &m_screensWatched, forget);
        QObject::connect(screen, &QScreen::availableGeometryChanged, &m_screensWatched, forget);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(application, &QGuiApplication::screenAdded, &m_screensWatched,
                     [forget, watch](QScreen *screen) {
                         forget();
                         watch(screen);
                     });
    QObject::connect(application, &QGuiApplication::screenRemoved, &m_screensWatched, forget);
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, &m_screensWatched,
                     forget);
    m_watching = true;
}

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

int ScreenMetrics::dockingMonitor(const QList<Monitor> &monitors) {
    int right = 0;
    bool any = false;
    for (const Monitor &monitor : monitors) {
        const int edge = monitor.geometry.x() + monitor.geometry.width();
        right = any ? std::max(right, edge) : edge;
        any = true;
    }
    int chosen = -1;
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const Monitor &monitor = monitors[i];
        if (monitor.geometry.x() + monitor.geometry.width() != right)
            continue;
        if (monitor.primary)
            return static_cast<int>(i);
        if (chosen < 0 || monitor.geometry.y() < monitors[chosen].geometry.y())
            chosen = static_cast<int>(i);
    }
    return chosen;
}

QRect ScreenMetrics::freePart(const QRect &monitor, const std::optional<QRect> &workArea) {
    if (!workArea)
        return monitor;
    const QRect free = monitor & *workArea;
    return free.isEmpty() ? monitor : free;
}

QList<ScreenMetrics::Monitor> QtScreenMetrics::monitors() const {
    QList<Monitor> list;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens())
        list.append({screen->geometry(), screen->availableGeometry(), screen == primary});
    // Qt takes the monitors from RandR alone; a server that tells them only
    // through Xinerama shows it one screen as large as the first of them.
    // Asked once while Qt's screens stay as they are; made without an
    // application, nothing would tell of a change, and it is asked each time.
    if (!m_heads || !m_watching)
        m_heads = NativeWindow::xineramaHeads();
    const QList<QRect> heads = *m_heads;
    // With one screen Qt takes the panels off it; with several it leaves
    // them whole, since the work area is a single rectangle. Both here.
    if (heads.size() <= 1 && list.size() <= 1)
        return list;
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    const auto toQt = [ratio](const QRect &device) {
        return QRect(qRound(device.x() / ratio), qRound(device.y() / ratio),
                     qRound(device.width() / ratio), qRound(device.height() / ratio));
    };
    std::optional<QRect> workArea = NativeWindow::workArea();
    if (workArea)
        workArea = toQt(*workArea);
    if (heads.size() <= list.size()) {
        for (Monitor &monitor : list)
            monitor.available = freePart(monitor.geometry, workArea);
        return list;
    }
    const QRect firstPrimary = primary ? primary->geometry() : QRect();
    QList<Monitor> fromHeads;
    for (const QRect &head : heads) {
        const QRect geometry = toQt(head);
        fromHeads.append({geometry, freePart(geometry, workArea), false});
    }
    // The primary is the head Qt took for its screen, else the first.
    qsizetype primaryHead = 0;
    for (qsizetype i = 0; i < fromHeads.size(); ++i) {
        if (fromHeads[i].geometry.topLeft() == firstPrimary.topLeft()) {
            primaryHead = i;
            break;
        }
    }
    fromHeads[primaryHead].primary = true;
    return fromHeads;
}

float QtScreenMetrics::screenWidthTwips() const {
    const QList<Monitor> all = monitors();
    if (all.isEmpty())
        return 0.0f;
    int right = 0;
    for (const Monitor &monitor : all)
        right = std::max(right, monitor.geometry.x() + monitor.geometry.width());
    return static_cast<float>(right) * twipsPerPixelX();
}

QRectF QtScreenMetrics::workAreaTwips() const {
    const QList<Monitor> all = monitors();
    const int docking = dockingMonitor(all);
    if (docking < 0)
        return {};
    const QRect free = all[docking].available;
    const float fx = twipsPerPixelX();
    const float fy = twipsPerPixelY();
    return QRectF(free.x() * fx, free.y() * fy, free.width() * fx, free.height() * fy);
}

QList<QRect> QtScreenMetrics::screenRects() const {
    QList<QRect> rects;
    for (const Monitor &monitor : monitors())
        rects.append(monitor.geometry);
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
