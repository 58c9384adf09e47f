#pragma once

#include <QList>
#include <QObject>
#include <QRect>

// The screen as the window's arithmetic sees it: twips per pixel in each
// direction and the width of the desktop in twips. Every call asks again, so
// a change of the screen or of its density counts from the next formula on.
class ScreenMetrics {
public:
    virtual ~ScreenMetrics() = default;
    virtual float twipsPerPixelX() const = 0;
    virtual float twipsPerPixelY() const = 0;
    virtual float screenWidthTwips() const = 0;
    // Every monitor's rectangle, in pixels of the desktop.
    virtual QList<QRect> screenRects() const = 0;
};

// The real screen: 1440 twips per logical inch. The width is that of the
// desktop as a whole, so the right edge is the right edge of the rightmost
// monitor.
class QtScreenMetrics final : public ScreenMetrics {
public:
    float twipsPerPixelX() const override;
    float twipsPerPixelY() const override;
    float screenWidthTwips() const override;
    QList<QRect> screenRects() const override;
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
    float screenWidthTwips() const override { return m_widthPixels * m_x; }
    QList<QRect> screenRects() const override {
        return {QRect(0, 0, static_cast<int>(m_widthPixels), HeightPixels)};
    }
    static constexpr int HeightPixels = 800;

    void setTwipsPerPixel(float x, float y) {
        m_x = x;
        m_y = y;
    }
    void setScreenWidthPixels(float pixels) { m_widthPixels = pixels; }

private:
    float m_x;
    float m_y;
    float m_widthPixels;
};
