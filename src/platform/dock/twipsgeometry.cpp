#include "twipsgeometry.h"

#include "screenmetrics.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

int TwipsGeometry::toPixel(float twips, float twipsPerPixel) {
    // Far beyond any screen, but inside int, whatever a settings file says.
    constexpr float Limit = 1 << 24;
    return static_cast<int>(std::lround(std::clamp(twips / twipsPerPixel, -Limit, Limit)));
}

TwipsGeometry::TwipsGeometry(QWidget *control, const ScreenMetrics &metrics)
    : m_control(control)
    , m_metrics(&metrics) {}

void TwipsGeometry::setLeft(float twips) {
    m_left = twips;
    apply();
}

void TwipsGeometry::setTop(float twips) {
    m_top = twips;
    apply();
}

void TwipsGeometry::setWidth(float twips) {
    m_width = twips;
    apply();
}

void TwipsGeometry::setHeight(float twips) {
    m_height = twips;
    apply();
}

void TwipsGeometry::setGeometry(float left, float top, float width, float height) {
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    apply();
}

void TwipsGeometry::apply() {
    m_control->setGeometry(toPixels(m_left, m_top, m_width, m_height, m_metrics->twipsPerPixelX(),
                                    m_metrics->twipsPerPixelY()));
}

QRect TwipsGeometry::toPixels(float left, float top, float width, float height,
                              float twipsPerPixelX, float twipsPerPixelY) {
    // Edges are rounded rather than sizes, so two controls that meet in twips
    // also meet on screen.
    const int x = toPixel(left, twipsPerPixelX);
    const int y = toPixel(top, twipsPerPixelY);
    const int right = toPixel(left + width, twipsPerPixelX);
    const int bottom = toPixel(top + height, twipsPerPixelY);
    return QRect(x, y, std::max(0, right - x), std::max(0, bottom - y));
}
