#include "windowgeometry.h"

#include "screenmetrics.h"
#include "twipsgeometry.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr float ReferenceFrameSide = 60.0f;
constexpr float ReferenceFrameTop = 330.0f;

int toPixel(float twips, float twipsPerPixel) {
    return TwipsGeometry::toPixel(twips, twipsPerPixel);
}

} // namespace

WindowGeometry::WindowGeometry(QWidget *window, const ScreenMetrics &metrics)
    : m_window(window)
    , m_metrics(&metrics) {
    const QRect outer = outerPixels();
    m_left = static_cast<float>(outer.x()) * m_metrics->twipsPerPixelX();
    m_top = static_cast<float>(outer.y()) * m_metrics->twipsPerPixelY();
    m_width = static_cast<float>(outer.width()) * m_metrics->twipsPerPixelX();
    m_height = static_cast<float>(outer.height()) * m_metrics->twipsPerPixelY();
}

void WindowGeometry::setLeft(float twips) {
    m_left = twips;
    applyPosition();
}

void WindowGeometry::setTop(float twips) {
    m_top = twips;
    applyPosition();
}

void WindowGeometry::setWidth(float twips) {
    m_width = twips;
    applySize();
}

void WindowGeometry::setHeight(float twips) {
    m_height = twips;
    applySize();
}

void WindowGeometry::setClientSize(float widthTwips, float heightTwips) {
    const float fx = m_metrics->twipsPerPixelX();
    const float fy = m_metrics->twipsPerPixelY();
    const QMargins frame = frameMarginsPixels();
    m_frameUsed = frame;
    const int clientWidth = toPixel(widthTwips, fx);
    const int clientHeight = toPixel(heightTwips, fy);
    m_window->resize(clientWidth, clientHeight);
    m_width = static_cast<float>(clientWidth + frame.left() + frame.right()) * fx;
    m_height = static_cast<float>(clientHeight + frame.top() + frame.bottom()) * fy;
}

void WindowGeometry::sync() {
    const float fx = m_metrics->twipsPerPixelX();
    const float fy = m_metrics->twipsPerPixelY();
    const QRect outer = outerPixels();
    if (outer.x() != toPixel(m_left, fx))
        m_left = static_cast<float>(outer.x()) * fx;
    if (outer.y() != toPixel(m_top, fy))
        m_top = static_cast<float>(outer.y()) * fy;
    if (outer.width() != toPixel(m_width, fx))
        m_width = static_cast<float>(outer.width()) * fx;
    if (outer.height() != toPixel(m_height, fy))
        m_height = static_cast<float>(outer.height()) * fy;
}

bool WindowGeometry::adoptFrame() {
    if (frameMarginsPixels() == m_frameUsed)
        return false;
    applySize();
    applyPosition();
    return true;
}

bool WindowGeometry::standsWhereSet() const {
    const QPoint at = outerPixels().topLeft();
    return at.x() == toPixel(m_left, m_metrics->twipsPerPixelX()) &&
           at.y() == toPixel(m_top, m_metrics->twipsPerPixelY());
}

QMargins WindowGeometry::frameMarginsPixels() const {
    if (m_window->isVisible()) {
        if (const QWindow *handle = m_window->windowHandle())
            return handle->frameMargins();
    }
    const float fx = m_metrics->twipsPerPixelX();
    const float fy = m_metrics->twipsPerPixelY();
    const int side = toPixel(ReferenceFrameSide, fx);
    return QMargins(side, toPixel(ReferenceFrameTop, fy), side, toPixel(ReferenceFrameSide, fy));
}

QRect WindowGeometry::outerPixels() const {
    const QMargins frame = frameMarginsPixels();
    const QSize client = m_window->size();
    const QSize outer(client.width() + frame.left() + frame.right(),
                      client.height() + frame.top() + frame.bottom());
    // Before the window is shown it stands simply where it was moved to.
    if (!m_window->isVisible())
        return QRect(m_window->pos(), outer);
    return QRect(m_window->geometry().topLeft() - QPoint(frame.left(), frame.top()), outer);
}

void WindowGeometry::applyPosition() {
    const QPoint outer(toPixel(m_left, m_metrics->twipsPerPixelX()),
                       toPixel(m_top, m_metrics->twipsPerPixelY()));
    if (!m_window->isVisible()) {
        // move() places a window that is not shown yet by its frame.
        m_window->move(outer);
        return;
    }
    // Once shown, the client area is placed inside the frame the window
    // manager reported, rather than trusting Qt's idea of the frame, which
    // lags behind while the window manager reframes the window.
    const QMargins frame = frameMarginsPixels();
    m_window->setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), m_window->size()));
}

void WindowGeometry::applySize() {
    const QMargins frame = frameMarginsPixels();
    m_frameUsed = frame;
    const int width = toPixel(m_width, m_metrics->twipsPerPixelX()) - frame.left() - frame.right();
    const int height =
        toPixel(m_height, m_metrics->twipsPerPixelY()) - frame.top() - frame.bottom();
    m_window->resize(std::max(1, width), std::max(1, height));
}
