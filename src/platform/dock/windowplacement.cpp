#include "windowplacement.h"

#include "windowgeometry.h"
#include "x11events.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int MaxRequests = 3;

} // namespace

WindowPlacement::WindowPlacement(QWidget *window, WindowGeometry &geometry, const Timings &timings)
    : QObject(window)
    , m_window(window)
    , m_geometry(&geometry)
    , m_timings(timings)
    , m_lookTimer(new QTimer(this))
    , m_answerTimer(new QTimer(this)) {
    m_sinceRequest.start();
    m_lookTimer->setSingleShot(true);
    connect(m_lookTimer, &QTimer::timeout, this, &WindowPlacement::look);
    if (NativeWindow::onX11()) {
        if (X11Events *events = X11Events::instance())
            connect(events, &X11Events::heard, this, &WindowPlacement::heard);
    }
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, &WindowPlacement::takeOver);
}

void WindowPlacement::checkReturn() {
    checkArrival(false);
    m_returning = true;
}

void WindowPlacement::checkArrival(bool slide) {
    m_checking = true;
    m_slide = slide;
    m_returning = false;
    m_standing.invalidate();
    m_asked = 0;
    m_sinceCheck.start();
    if (m_window->isVisible())
        look();
}

void WindowPlacement::heard(const X11Events::Event &event) {
    if (event.window != m_geometry->native().windowId())
        return;
    // The window manager announces the frame a moment after it maps the
    // window, and tells it no other way: the window is laid out and placed
    // for it at once.
    if (event.kind == X11Events::Event::Kind::PropertyChanged &&
        event.atom == NativeWindow::frameExtentsAtom() && m_window->isVisible() &&
        m_geometry->adoptFrame(false)) {
        m_requests = 0;
        emit frameAdopted();
    }
    // Every move, resize and change of state is a reason to look again
    // where the window stands.
    if (m_checking && m_window->isVisible())
        look();
}

void WindowPlacement::lookLater() {
    // Until the next bound: the end of the standing still, or the next time
    // to ask again, or the end of the wait for the window manager.
    qint64 due = 0;
    if (m_standing.isValid()) {
        due = m_timings.standMs - m_standing.elapsed();
    } else {
        const qint64 elapsed = m_sinceCheck.elapsed();
        due = std::min<qint64>(qint64(m_timings.askAgainMs) * (m_asked + 1), m_timings.arrivalMs) -
              elapsed;
    }
    m_lookTimer->start(static_cast<int>(std::clamp<qint64>(due, 1, m_timings.arrivalMs)));
}

void WindowPlacement::look() {
    if (!m_window->isVisible())
        return;
    // Maximised or shaded meanwhile, it is where the window manager keeps it
    // for that: asking again would move a maximised window off the screen.
    // A second start or a click on the sliver brings it back. One asked back
    // is waited for while the window manager may still be at it: a loaded
    // fluxbox unshades a window only after the first looks, and puts it
    // back where it stood before.
    if (m_geometry->outOfNormalState()) {
        if (m_returning && m_sinceCheck.elapsed() < m_timings.arrivalMs) {
            lookLater();
            return;
        }
        m_lookTimer->stop();
        m_checking = false;
        return;
    }
    m_returning = false;
    // Some window managers first map a window where they like and move it a
    // moment later: it has arrived when it has stood there for a while.
    if (!m_geometry->standsWhereSet()) {
        m_standing.invalidate();
    } else if (!m_standing.isValid()) {
        m_standing.start();
    } else if (m_standing.elapsed() >= m_timings.standMs) {
        m_lookTimer->stop();
        m_checking = false;
        // Qt's figures cannot tell the device pixels apart: it is asked once
        // more for the exact one, now that the window manager is done.
        if (m_geometry->devicePlaced())
            m_geometry->placeAgain();
        emit arrived();
        return;
    }
    if (m_standing.isValid()) {
        lookLater();
        return;
    }
    if (m_sinceCheck.elapsed() < m_timings.arrivalMs) {
        // Some window managers place a window by their own rules when it is
        // mapped and let it go where it asks only afterwards.
        if (m_sinceCheck.elapsed() >= qint64(m_timings.askAgainMs) * (m_asked + 1)) {
            ++m_asked;
            m_geometry->placeAgain();
        }
        lookLater();
        return;
    }
    m_lookTimer->stop();
    m_checking = false;
    if (m_geometry->heldElsewhereUntold())
        emit placingRefused();
    else if (m_slide)
        emit refused();
}

void WindowPlacement::shown() {
    // Without a window manager no event follows the mapping, so the window
    // also looks once, a moment after it is up.
    m_sinceShown.start();
    QTimer::singleShot(m_timings.settleMs, this, &WindowPlacement::settle);
    // Qt placed it by its own pixels while mapping it.
    if (m_geometry->devicePlaced())
        m_geometry->placeAgain();
    if (m_checking) {
        m_asked = 0;
        m_standing.invalidate();
        m_sinceCheck.restart();
        look();
    }
}

void WindowPlacement::requested() {
    m_movedByUser = false;
    m_sinceRequest.restart();
}

void WindowPlacement::settle() {
    // A window manager that announced no frame by now draws none (weston
    // draws only a shadow, which is no frame).
    if (m_geometry->adoptFrame(true))
        emit frameAdopted();
    moved();
    if (!m_checking && !m_geometry->outOfNormalState() &&
        (!m_geometry->standsWhereSet() || m_geometry->devicePlaced())) {
        // A window manager that keeps the window elsewhere and tells no move
        // is asked a while longer, and then owned up to. Asked before the
        // request below, which Qt believes at once.
        const bool untold = m_geometry->heldElsewhereUntold();
        m_geometry->placeAgain();
        m_sinceRequest.restart();
        if (untold)
            checkArrival(false);
    }
    m_settled = true;
}

void WindowPlacement::moved() {
    // The real frame is known only once the window is mapped: keep the
    // outer rectangle that was set.
    if (m_geometry->adoptFrame(m_sinceShown.isValid() &&
                               m_sinceShown.elapsed() >= m_timings.settleMs)) {
        m_requests = 0;
        emit frameAdopted();
        return;
    }
    if (!m_window->isVisible()) {
        m_geometry->sync();
        return;
    }
    // Where the window ends up is the check's to judge; taking the figures
    // over now would make any refusal look like arrival.
    if (m_checking)
        return;
    if (!m_settled && m_requests < MaxRequests && !m_geometry->standsWhereSet() &&
        !m_geometry->outOfNormalState()) {
        ++m_requests;
        m_geometry->placeAgain();
        return;
    }
    // A loaded window manager answers a request with more than one event,
    // and an early one may still tell an older size or a frame it is about
    // to change: taken over, that would make the window's figures drift.
    // What stands once the answers are in is taken over then.
    if (m_sinceRequest.elapsed() <= m_timings.answerMs) {
        awaitAnswers();
        return;
    }
    const bool elsewhere = !m_geometry->standsWhereSet();
    m_geometry->sync();
    if (elsewhere && m_settled)
        m_movedByUser = true;
}

bool WindowPlacement::answersDue() const {
    return m_answerTimer->isActive();
}

void WindowPlacement::awaitAnswers() {
    const qint64 left = m_timings.answerMs - m_sinceRequest.elapsed();
    m_answerTimer->start(static_cast<int>(std::max<qint64>(left, m_timings.lookMs)));
}

void WindowPlacement::takeOver() {
    if (!m_window->isVisible())
        return;
    // A slide under way is judged by its own check; what stands after it is
    // taken over once it is done.
    if (m_checking || m_sinceRequest.elapsed() <= m_timings.answerMs) {
        awaitAnswers();
        return;
    }
    const float width = m_geometry->width();
    const float height = m_geometry->height();
    m_geometry->sync();
    if (m_geometry->width() != width || m_geometry->height() != height)
        emit tookOver();
}
