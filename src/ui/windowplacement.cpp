#include "windowplacement.h"

#include "windowgeometry.h"

#include <QTimer>
#include <QWidget>

namespace {

// Long enough for a window manager to frame and place a new window.
constexpr int SettleMs = 300;
// A move this soon after the program's own request is the window manager's
// answer to it, not the user's hand.
constexpr qint64 AnswerMs = 1000;
constexpr int MaxRequests = 3;

} // namespace

WindowPlacement::WindowPlacement(QWidget *window, WindowGeometry &geometry)
    : QObject(window)
    , m_window(window)
    , m_geometry(&geometry) {
    m_sinceRequest.start();
}

void WindowPlacement::shown() {
    // Without a window manager no event follows the mapping, so the window
    // also looks once, a moment after it is up.
    QTimer::singleShot(SettleMs, this, &WindowPlacement::settle);
}

void WindowPlacement::requested() {
    m_movedByUser = false;
    m_sinceRequest.restart();
}

void WindowPlacement::settle() {
    moved();
    if (!m_geometry->standsWhereSet()) {
        m_geometry->placeAgain();
        m_sinceRequest.restart();
    }
    m_settled = true;
}

void WindowPlacement::moved() {
    // The real frame is known only once the window is mapped: keep the
    // outer rectangle that was set.
    if (m_geometry->adoptFrame()) {
        m_requests = 0;
        return;
    }
    if (!m_window->isVisible()) {
        m_geometry->sync();
        return;
    }
    if (!m_settled && m_requests < MaxRequests && !m_geometry->standsWhereSet()) {
        ++m_requests;
        m_geometry->placeAgain();
        return;
    }
    const bool elsewhere = !m_geometry->standsWhereSet();
    m_geometry->sync();
    if (elsewhere && m_settled && m_sinceRequest.elapsed() > AnswerMs)
        m_movedByUser = true;
}
