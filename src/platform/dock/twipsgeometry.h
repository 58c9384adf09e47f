#pragma once

#include <QRect>

class QWidget;
class ScreenMetrics;

// Left, top, width and height of a control in twips, measured from its
// container's top-left corner. The figures are kept as single-precision
// numbers exactly as last set, so the window's arithmetic reads back what it
// wrote; only the widget itself is placed in whole pixels.
class TwipsGeometry {
public:
    TwipsGeometry(QWidget *control, const ScreenMetrics &metrics);

    float left() const { return m_left; }
    float top() const { return m_top; }
    float width() const { return m_width; }
    float height() const { return m_height; }

    void setLeft(float twips);
    void setTop(float twips);
    void setWidth(float twips);
    void setHeight(float twips);
    void setGeometry(float left, float top, float width, float height);

    // Places the widget again from the twips it holds, for the factors the
    // screen reports now.
    void apply();

    QWidget *control() const { return m_control; }

    // The nearest whole pixel to a length in twips.
    static int toPixel(float twips, float twipsPerPixel);
    static QRect toPixels(float left, float top, float width, float height, float twipsPerPixelX,
                          float twipsPerPixelY);

private:
    QWidget *m_control;
    const ScreenMetrics *m_metrics;
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
};
