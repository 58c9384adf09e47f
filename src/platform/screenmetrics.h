#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <algorithm>
#include <optional>

// The screen as the window's arithmetic sees it: twips per pixel in each
// direction, the width of the desktop and the work area in twips. Every call
// asks again, so a change of the screen or of its density counts from the
// next formula on.
//
// Two kinds of pixel meet here. Widgets are placed in Qt's pixels, which a
// scale factor (QT_SCALE_FACTOR, or Xft.dpi above 96) makes larger than the
// screen's; the window's fixed amounts of "n screen pixels" are the screen's
// own, device pixels, so they keep their size on a dense screen.
class ScreenMetrics {
public:
    // One monitor, in pixels of the desktop: all of it, and the part that
    // the desktop's panels leave free.
    struct Monitor {
        QRect geometry;
        QRect available;
        bool primary = false;
    };

    // The monitor the window docks on: the one whose right edge is the
    // desktop's right edge, so that the collapsed window shows on no
    // neighbour; where several end there, the primary if it is one of them,
    // else the top one. -1 when there is none.
    static int dockingMonitor(const QList<Monitor> &monitors);

    // The part of a monitor that the desktop's panels leave free, from the
    // one work area a window manager publishes (_NET_WORKAREA), which
    // openbox, xfwm4 and kwin_x11 make span the whole desktop less the
    // panels. It counts only where it covers part of the monitor; a monitor
    // it misses (an area published for one monitor alone), or a desktop
    // without one, is free whole.
    static QRect freePart(const QRect &monitor, const std::optional<QRect> &workArea);

    virtual ~ScreenMetrics() = default;
    // Twips per pixel of Qt's coordinates.
    virtual float twipsPerPixelX() const = 0;
    virtual float twipsPerPixelY() const = 0;
    // Device pixels per pixel of Qt's coordinates; 1 without scaling.
    virtual float devicePixelRatio() const { return 1.0f; }
    virtual float screenWidthTwips() const = 0;
    // The part of the docking monitor that the desktop's panels leave free,
    // in twips: below a top bar, left of a panel on the right.
    virtual QRectF workAreaTwips() const = 0;
    // Every monitor's rectangle, in pixels of the desktop.
    virtual QList<QRect> screenRects() const = 0;

    // Twips per device pixel, for the fixed amounts of screen pixels.
    float twipsPerScreenPixelX() const { return twipsPerPixelX() / devicePixelRatio(); }
    float twipsPerScreenPixelY() const { return twipsPerPixelY() / devicePixelRatio(); }
};

// The real screen: 1440 twips per logical inch. The width is that of the
// desktop as a whole, so the right edge is the right edge of the rightmost
// monitor.
class QtScreenMetrics final : public ScreenMetrics {
public:
    QtScreenMetrics();

    // Qt's screens; where the X server tells more monitors through Xinerama
    // than Qt has screens (Qt reads RandR only), Xinerama's heads.
    QList<Monitor> monitors() const;
    float twipsPerPixelX() const override;
    float twipsPerPixelY() const override;
    float devicePixelRatio() const override;
    float screenWidthTwips() const override;
    QRectF workAreaTwips() const override;
    QList<QRect> screenRects() const override;

private:
    // Xinerama's heads as the X server last told them: asking is a round
    // trip to the server, of which the start used to make several before
    // the window was first shown. Forgotten the moment Qt hears of any
    // change of its screens, which is when the server's heads change too; a
    // server with Xinerama alone keeps its heads for its whole life.
    mutable std::optional<QList<QRect>> m_heads;
    QObject m_screensWatched; // the connections that forget them
    bool m_watching = false;  // made with an application, whose screens tell of changes
};

// Tells when the screen's size or the monitor arrangement changes: a
// monitor plugged in or out, a new resolution, the panel of a session that
// is still starting.
class ScreenWatcher : public QObject {
    Q_OBJECT
public:
    explicit ScreenWatcher(QObject *parent = nullptr);

signals:
    void changed();

private:
    void watch(class QScreen *screen);
};

// Fixed figures, for tests and benchmarks that must not depend on the display.
class FixedScreenMetrics final : public ScreenMetrics {
public:
    explicit FixedScreenMetrics(float twipsPerPixelX = 15.0f, float twipsPerPixelY = 15.0f,
                                float screenWidthPixels = 1280.0f)
        : m_x(twipsPerPixelX)
        , m_y(twipsPerPixelY)
        , m_widthPixels(screenWidthPixels) {}
    float twipsPerPixelX() const override { return m_x; }
    float twipsPerPixelY() const override { return m_y; }
    float devicePixelRatio() const override { return m_ratio; }
    float screenWidthTwips() const override {
        if (m_monitors.isEmpty())
            return m_widthPixels * m_x;
        int right = 0;
        for (const Monitor &monitor : m_monitors)
            right = std::max(right, monitor.geometry.x() + monitor.geometry.width());
        return static_cast<float>(right) * m_x;
    }
    // The whole screen unless panels or monitors were set.
    QRectF workAreaTwips() const override {
        QRectF pixels =
            m_workArea.isValid() ? QRectF(m_workArea) : QRectF(0, 0, m_widthPixels, HeightPixels);
        if (const int docking = dockingMonitor(m_monitors); docking >= 0)
            pixels = QRectF(m_monitors[docking].available);
        return QRectF(pixels.x() * m_x, pixels.y() * m_y, pixels.width() * m_x,
                      pixels.height() * m_y);
    }
    QList<QRect> screenRects() const override {
        if (m_monitors.isEmpty())
            return {QRect(0, 0, static_cast<int>(m_widthPixels), HeightPixels)};
        QList<QRect> rects;
        for (const Monitor &monitor : m_monitors)
            rects.append(monitor.geometry);
        return rects;
    }
    static constexpr int HeightPixels = 800;

    void setTwipsPerPixel(float x, float y) {
        m_x = x;
        m_y = y;
    }
    void setDevicePixelRatio(float ratio) { m_ratio = ratio; }
    void setScreenWidthPixels(float pixels) { m_widthPixels = pixels; }
    // In Qt's pixels.
    void setWorkArea(const QRect &pixels) { m_workArea = pixels; }
    // Several monitors, in Qt's pixels; they replace the screen's width and
    // work area. None gives the one screen back.
    void setMonitors(const QList<Monitor> &monitors) { m_monitors = monitors; }

private:
    float m_x;
    float m_y;
    float m_ratio = 1.0f;
    float m_widthPixels;
    QRect m_workArea;
    QList<Monitor> m_monitors;
};
