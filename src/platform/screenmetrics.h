#pragma once

// The screen as the window's arithmetic sees it: twips per pixel in each
// direction and the width of the desktop in twips. Every call asks again, so
// a change of the screen or of its density counts from the next formula on.
class ScreenMetrics {
public:
    virtual ~ScreenMetrics() = default;
    virtual float twipsPerPixelX() const = 0;
    virtual float twipsPerPixelY() const = 0;
    virtual float screenWidthTwips() const = 0;
};

// The real screen: 1440 twips per logical inch. The width is that of the
// desktop as a whole, so the right edge is the right edge of the rightmost
// monitor.
class QtScreenMetrics final : public ScreenMetrics {
public:
    float twipsPerPixelX() const override;
    float twipsPerPixelY() const override;
    float screenWidthTwips() const override;
};

// Fixed figures, for tests and benchmarks that must not depend on the display.
class FixedScreenMetrics final : public ScreenMetrics {
public:
    explicit FixedScreenMetrics(float twipsPerPixelX = 15.0f, float twipsPerPixelY = 15.0f,
                                float screenWidthPixels = 1280.0f)
        : m_x(twipsPerPixelX), m_y(twipsPerPixelY), m_widthPixels(screenWidthPixels)
    {
    }
    float twipsPerPixelX() const override { return m_x; }
    float twipsPerPixelY() const override { return m_y; }
    float screenWidthTwips() const override { return m_widthPixels * m_x; }

    void setTwipsPerPixel(float x, float y)
    {
        m_x = x;
        m_y = y;
    }
    void setScreenWidthPixels(float pixels) { m_widthPixels = pixels; }

private:
    float m_x;
    float m_y;
    float m_widthPixels;
};
