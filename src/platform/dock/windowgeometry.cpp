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
    , m_metrics(&metrics)
    , m_native(window) {
    // Until the window manager tells the real frame.
    m_frameUsed = referenceFramePixels();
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
    m_keepClient = false;
    m_width = twips;
    applySize();
}

void WindowGeometry::setHeight(float twips) {
    m_keepClient = false;
    m_height = twips;
    applySize();
}

void WindowGeometry::setClientSize(float widthTwips, float heightTwips) {
    const float fx = m_metrics->twipsPerPixelX();
    const float fy = m_metrics->twipsPerPixelY();
    const QMargins frame = frameMarginsPixels();
    m_frameUsed = frame;
    m_keepClient = true;
    const int clientWidth = toPixel(widthTwips, fx);
    const int clientHeight = toPixel(heightTwips, fy);
    m_window->resize(clientWidth, clientHeight);
    m_width = static_cast<float>(clientWidth + frame.left() + frame.right()) * fx;
    m_height = static_cast<float>(clientHeight + frame.top() + frame.bottom()) * fy;
}

QMargins WindowGeometry::referenceFramePixels() const {
    const float fx = m_metrics->twipsPerPixelX();
    const float fy = m_metrics->twipsPerPixelY();
    const int side = toPixel(ReferenceFrameSide, fx);
    return QMargins(side, toPixel(ReferenceFrameTop, fy), side, toPixel(ReferenceFrameSide, fy));
}

QSizeF WindowGeometry::clientTwips() const {
    const QSize client = m_window->size();
    return QSizeF(static_cast<float>(client.width()) * m_metrics->twipsPerPixelX(),
                  static_cast<float>(client.height()) * m_metrics->twipsPerPixelY());
}

bool WindowGeometry::referenceFramed() const {
    return frameMarginsPixels() == referenceFramePixels();
}

void WindowGeometry::sync() {
    // Maximised, shaded or minimised, the window has the window manager's
    // size and place: the figures keep its own, for when it is back.
    if (outOfNormalState())
        return;
    const float fx = m_metrics->twipsPerPixelX();
    const float fy = m_metrics->twipsPerPixelY();
    const QRect outer = outerPixels();
    // Until the window manager announces the frame of a window it just
    // mapped, the outer size would count a frame that is not there.
    const bool frameUnknown = m_window->isVisible() && !m_slidOff && NativeWindow::onX11() &&
                              NativeWindow::windowManagerRunning() && !m_native.frameExtents();
    if (outer.x() != toPixel(m_left, fx))
        m_left = static_cast<float>(outer.x()) * fx;
    if (outer.y() != toPixel(m_top, fy))
        m_top = static_cast<float>(outer.y()) * fy;
    if (frameUnknown)
        return;
    if (outer.width() != toPixel(m_width, fx)) {
        m_width = static_cast<float>(outer.width()) * fx;
        m_keepClient = false;
    }
    if (outer.height() != toPixel(m_height, fy)) {
        m_height = static_cast<float>(outer.height()) * fy;
        m_keepClient = false;
    }
}

bool WindowGeometry::adoptFrame(bool missingMeansNone) {
    // A docked-off window has no frame of its own; the decorated one counts.
    // A maximised one has the window manager's frame for that state (some
    // draw no borders then), and placing it anew would end the state.
    if (m_slidOff || !m_window->isVisible() || outOfNormalState())
        return false;
    QMargins frame;
    if (NativeWindow::onX11()) {
        const std::optional<QMargins> announced = m_native.frameExtents();
        if (!announced && !missingMeansNone && NativeWindow::windowManagerRunning())
            return false;
        frame = announced.value_or(QMargins());
    } else {
        frame = realFrame();
    }
    if (frame == m_frameUsed)
        return false;
    m_frameUsed = frame;
    if (m_keepClient) {
        const QSize client = m_window->size();
        m_width = static_cast<float>(client.width() + frame.left() + frame.right()) *
                  m_metrics->twipsPerPixelX();
        m_height = static_cast<float>(client.height() + frame.top() + frame.bottom()) *
                   m_metrics->twipsPerPixelY();
        // Scaled by a fraction, the outer size is counted in the device
        // pixels the window really has, so that docking meets the edge.
        const float ratio = m_metrics->devicePixelRatio();
        const std::optional<QMargins> device = m_native.deviceFrameExtents();
        if (ratio != std::round(ratio) && device) {
            m_width = static_cast<float>(qRound(client.width() * ratio) + device->left() +
                                         device->right()) *
                      m_metrics->twipsPerScreenPixelX();
            m_height = static_cast<float>(qRound(client.height() * ratio) + device->top() +
                                          device->bottom()) *
                       m_metrics->twipsPerScreenPixelY();
        }
    } else {
        applySize();
    }
    applyPosition();
    return true;
}

bool WindowGeometry::standsWhereSet() const {
    return qtBelievesWhereSet() && serverSaysWhereSet();
}

bool WindowGeometry::heldElsewhereUntold() const {
    return qtBelievesWhereSet() && !serverSaysWhereSet();
}

bool WindowGeometry::qtBelievesWhereSet() const {
    const QPoint at = outerPixels().topLeft();
    return at.x() == toPixel(m_left, m_metrics->twipsPerPixelX()) &&
           at.y() == toPixel(m_top, m_metrics->twipsPerPixelY());
}

bool WindowGeometry::serverSaysWhereSet() const {
    if (!m_window->isVisible())
        return true;
    const std::optional<QPoint> device = m_native.serverPosition();
    if (!device)
        return true;
    // The server counts device pixels; scaled by a fraction, Qt's pixels
    // cannot tell them apart, so one of its pixels either way is where set.
    const qreal ratio = m_window->devicePixelRatioF();
    const QMargins frame = positionFrame();
    const int x = qRound(device->x() / ratio) - frame.left();
    const int y = qRound(device->y() / ratio) - frame.top();
    const int slack = devicePlaced() ? 1 : 0;
    return std::abs(x - toPixel(m_left, m_metrics->twipsPerPixelX())) <= slack &&
           std::abs(y - toPixel(m_top, m_metrics->twipsPerPixelY())) <= slack;
}

bool WindowGeometry::finishSliding() {
    applyPosition();
    if (!m_mapPending)
        return false;
    m_mapPending = false;
    m_window->show();
    // Qt's own requests while mapping round to its pixels.
    if (m_slidOff && devicePlaced())
        applyPosition();
    return true;
}

bool WindowGeometry::devicePlaced() const {
    const float ratio = m_metrics->devicePixelRatio();
    return ratio != std::round(ratio) && NativeWindow::onX11();
}

bool WindowGeometry::outOfNormalState() const {
    return (m_window->windowState() &
            (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) ||
           m_native.outOfNormalState();
}

bool WindowGeometry::slideUnmaps() const {
    return NativeWindow::onX11() && m_window->isVisible();
}

bool WindowGeometry::endOwnState() {
    if (!m_window->isVisible() || m_window->windowState() == Qt::WindowNoState)
        return false;
    const bool minimised = m_window->windowState() & Qt::WindowMinimized;
    m_window->setWindowState(Qt::WindowNoState);
    return minimised && slideUnmaps();
}

bool WindowGeometry::askNormalState() {
    return slideUnmaps() && m_native.askOutOfNormalStates();
}

bool WindowGeometry::unmap() {
    if (!slideUnmaps())
        return false;
    m_window->hide();
    m_mapPending = true;
    return true;
}

void WindowGeometry::retype(bool slidOff) {
    m_slidOff = slidOff;
    if (!NativeWindow::onX11())
        return;
    // Some window managers leave those states on the withdrawn window, and
    // Qt would map it with them again.
    if (m_mapPending)
        m_native.dropOutOfNormalStates();
    if (!slidOff)
        m_native.forgetFrame();
    m_native.setDock(slidOff);
}

QMargins WindowGeometry::realFrame() const {
    // Until the window manager announces a frame, the one in use stands.
    if (NativeWindow::onX11())
        return m_native.frameExtents().value_or(m_frameUsed);
    if (const QWindow *handle = m_window->windowHandle())
        return handle->frameMargins();
    return {};
}

QMargins WindowGeometry::frameMarginsPixels() const {
    if (m_window->isVisible() && !m_slidOff)
        return realFrame();
    return m_frameUsed;
}

QMargins WindowGeometry::positionFrame() const {
    // A dock is not framed: its client area is its outer rectangle.
    if (m_slidOff)
        return {};
    return frameMarginsPixels();
}

QRect WindowGeometry::outerPixels() const {
    const QMargins sizeFrame = frameMarginsPixels();
    const QSize client = m_window->size();
    const QSize outer(client.width() + sizeFrame.left() + sizeFrame.right(),
                      client.height() + sizeFrame.top() + sizeFrame.bottom());
    const QMargins frame = positionFrame();
    return QRect(m_window->geometry().topLeft() - QPoint(frame.left(), frame.top()), outer);
}

void WindowGeometry::applyPosition() {
    const QPoint outer(toPixel(m_left, m_metrics->twipsPerPixelX()),
                       toPixel(m_top, m_metrics->twipsPerPixelY()));
    // The client area is placed inside the frame: the one the window manager
    // reported, or before the window is shown the one it is expected to
    // draw. Qt's own idea of the frame lags behind while the window manager
    // reframes the window, and a window first placed by its frame would keep
    // translating later requests by that idea, so every request names the
    // client area.
    const QMargins frame = positionFrame();
    m_window->setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), m_window->size()));

    if (devicePlaced())
        applyNativePosition();
}

void WindowGeometry::placeAgain() {
    applyPosition();
    // Qt sends nothing for a position it believes the window has already;
    // a window manager that put the window elsewhere is asked directly.
    if (NativeWindow::onX11() && !devicePlaced())
        applyNativePosition();
}

void WindowGeometry::applyNativePosition() {
    // The exact device pixel, from the twips and the frame as the window
    // manager counts it: under a fractional scale Qt's pixels cannot name it.
    const QMargins frame = positionFrame();
    const float ratio = m_metrics->devicePixelRatio();
    QMargins deviceFrame;
    if (!m_slidOff) {
        const std::optional<QMargins> announced =
            m_window->isVisible() ? m_native.deviceFrameExtents() : std::nullopt;
        deviceFrame = announced.value_or(
            QMargins(qRound(frame.left() * ratio), qRound(frame.top() * ratio), 0, 0));
    }
    m_native.moveClientTo(
        QPoint(toPixel(m_left, m_metrics->twipsPerScreenPixelX()) + deviceFrame.left(),
               toPixel(m_top, m_metrics->twipsPerScreenPixelY()) + deviceFrame.top()));
}

void WindowGeometry::applySize() {
    const QMargins frame = frameMarginsPixels();
    if (!m_slidOff)
        m_frameUsed = frame;
    const int width = toPixel(m_width, m_metrics->twipsPerPixelX()) - frame.left() - frame.right();
    const int height =
        toPixel(m_height, m_metrics->twipsPerPixelY()) - frame.top() - frame.bottom();
    m_window->resize(std::max(1, width), std::max(1, height));
}
