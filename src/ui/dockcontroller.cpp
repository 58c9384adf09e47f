#include "dockcontroller.h"

#include "screenmetrics.h"
#include "twipsgeometry.h"
#include "windowgeometry.h"

#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

// A window manager answers within a few milliseconds; one that does not
// must not hold the slide up for long.
constexpr int AnswerBoundMs = 1000;

} // namespace

DockController::DockController(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_placement(new WindowPlacement(parts.window, *parts.geometry, parts.timings))
    , m_bound(new QTimer(this)) {
    connect(m_placement, &WindowPlacement::frameAdopted, this, &DockController::frameAdopted);
    connect(m_placement, &WindowPlacement::arrived, this, [this] { cue(Cue::Arrived); });
    connect(m_placement, &WindowPlacement::refused, this, [this] {
        cue(Cue::Refused);
        slideRefused();
    });
    connect(m_placement, &WindowPlacement::placingRefused, this, [this] {
        cue(Cue::Refused);
        placingRefused();
    });
    connect(m_placement, &WindowPlacement::tookOver, this, &DockController::layoutNeeded);
    m_bound->setSingleShot(true);
    m_bound->setInterval(AnswerBoundMs);
    connect(m_bound, &QTimer::timeout, this, [this] { cue(Cue::TimedOut); });
    if (NativeWindow::onX11()) {
        if (X11Events *events = X11Events::instance())
            connect(events, &X11Events::heard, this, &DockController::heard);
    }
}

DockController::Phase DockController::next(Phase phase, Cue cue) {
    switch (phase) {
    case Phase::Still:
        return Phase::Still;
    case Phase::Arriving:
        // Only the watch ends the arrival; late answers change nothing.
        return cue == Cue::Answered || cue == Cue::TimedOut ? Phase::Arriving : Phase::Still;
    case Phase::Restoring:
    case Phase::Leaving:
    case Phase::Unmapping:
    case Phase::Retyped:
    case Phase::Mapping:
        // The window manager's answer and the bound for it both move on; the
        // watch's cues belong to an arrival and come from an earlier slide.
        if (cue != Cue::Answered && cue != Cue::TimedOut)
            return phase;
        return static_cast<Phase>(static_cast<int>(phase) + 1);
    }
    return phase;
}

bool DockController::sliding() const {
    return m_phase != Phase::Still && m_phase != Phase::Arriving;
}

bool DockController::placed() const {
    return !sliding() && m_placement->settled() && !m_placement->checking() &&
           !m_placement->answersDue();
}

QString DockController::caption(bool collapsed) {
    return collapsed ? QStringLiteral("<") : QStringLiteral(">");
}

void DockController::showState() {
    m_parts.button->setText(caption(m_collapsed));
    emit captionChanged();
}

void DockController::setCollapsed(bool collapsed) {
    m_collapsed = collapsed;
    *m_parts.collapsed = collapsed ? 1 : 0;
    showState();
}

void DockController::requested() {
    m_placement->requested();
}

void DockController::setLeft(float twips) {
    m_placement->requested();
    m_parts.geometry->setLeft(twips);
}

void DockController::setTop(float twips) {
    m_placement->requested();
    m_parts.geometry->setTop(twips);
}

WindowArithmetic::Factors DockController::screenFactors() const {
    return {m_parts.screen->twipsPerScreenPixelX(), m_parts.screen->twipsPerScreenPixelY()};
}

QSizeF DockController::layoutSize() const {
    const WindowGeometry &window = *m_parts.geometry;
    return WindowArithmetic::layoutSize(QSizeF(window.width(), window.height()),
                                        window.clientTwips(), window.referenceFramed(),
                                        screenFactors());
}

void DockController::toggle(std::function<void()> thenShown) {
    if (sliding()) {
        m_wanted = !m_wanted;
        if (thenShown)
            m_thenShown.push_back(std::move(thenShown));
        return;
    }
    if (!m_parts.placeable) {
        // Nothing can move the window here: it stays as it is, and the
        // settings file says so.
        setCollapsed(false);
        if (thenShown)
            thenShown();
        return;
    }
    // Where a window manager keeps ordinary windows on screen, the window
    // passes the edge as an undecorated dock; docked it is decorated again.
    const bool collapse = !m_collapsed;
    setCollapsed(collapse);
    slide(After::Arrival, std::move(thenShown));
}

void DockController::restore(qint16 collapsed) {
    // Starting from the opposite of the stored state, one run of the toggle
    // lands in that state.
    m_collapsed = collapsed != 1;
    toggle();
}

void DockController::slide(After after, std::function<void()> thenShown) {
    m_wanted = m_collapsed;
    m_after = after;
    if (thenShown)
        m_thenShown.push_back(std::move(thenShown));
    enter(unmaps() ? Phase::Restoring : Phase::Retyped);
}

bool DockController::unmaps() const {
    // A window that keeps its kind and its normal state is only placed.
    return m_parts.geometry->slidOff() != m_collapsed || m_after == After::Return;
}

void DockController::enter(Phase phase) {
    m_phase = phase;
    WindowGeometry &window = *m_parts.geometry;
    bool asked = false;
    switch (phase) {
    case Phase::Still:
        return;
    case Phase::Restoring:
        asked = window.endOwnState();
        break;
    case Phase::Leaving:
        asked = window.askNormalState();
        break;
    case Phase::Unmapping:
        asked = window.unmap();
        break;
    case Phase::Retyped:
        if (unmaps())
            window.retype(m_collapsed);
        if (m_after == After::Return)
            window.takeOwnSize();
        if (m_collapsed)
            placeCollapsed();
        else
            placeDocked();
        break;
    case Phase::Mapping: {
        const bool mapping = window.finishSliding() && NativeWindow::onX11();
        if (mapping)
            m_bound->start();
        // What waits for the window runs with the request to map it, the
        // keyboard first, unless a click meanwhile slides it on. It may hear
        // the map itself, which moves the slide on.
        if (m_wanted == m_collapsed) {
            for (const std::function<void()> &then : std::exchange(m_thenShown, {}))
                then();
        }
        if (mapping || m_phase != Phase::Mapping)
            return;
        break;
    }
    case Phase::Arriving:
        arrive();
        return;
    }
    if (asked && !answered()) {
        m_bound->start();
        return;
    }
    cue(Cue::Answered);
}

void DockController::cue(Cue cue) {
    const Phase phase = next(m_phase, cue);
    if (phase == m_phase)
        return;
    m_bound->stop();
    enter(phase);
}

bool DockController::answered() const {
    const NativeWindow &native = m_parts.geometry->native();
    switch (m_phase) {
    case Phase::Restoring:
        return native.shownNormally();
    case Phase::Leaving:
        return native.normalStatesLeft();
    case Phase::Unmapping:
        return native.released();
    default:
        // The mapping is answered by its notice alone.
        return false;
    }
}

void DockController::heard(const X11Events::Event &event) {
    if (!m_bound->isActive() || event.window != m_parts.geometry->native().windowId())
        return;
    if (m_phase == Phase::Mapping ? event.kind == X11Events::Event::Kind::Mapped : answered())
        cue(Cue::Answered);
}

void DockController::arrive() {
    switch (m_after) {
    case After::Arrival:
        m_placement->checkArrival();
        if (m_parts.window->isVisible()) {
            m_parts.window->raise();
            m_parts.window->activateWindow();
        }
        break;
    case After::Return:
        m_placement->checkReturn();
        break;
    case After::Nothing:
        m_phase = Phase::Still;
        break;
    }
    // Clicked meanwhile, the window slides on; what waits for it to be shown
    // waits for that slide.
    if (m_wanted != m_collapsed) {
        m_phase = Phase::Still;
        toggle();
    }
}

void DockController::dockFirst() {
    const QPointF docked = WindowArithmetic::dockedPosition(m_parts.geometry->width(),
                                                            m_parts.screen->workAreaTwips());
    setLeft(float(docked.x()));
    setTop(float(docked.y()));
}

void DockController::placeCollapsed() {
    // Computed afresh from the current window, strip and screen: top first,
    // then left. The strip's width is the layout's, so the width it was laid
    // out for goes with it: the button and 4 px stay on screen whatever the
    // frame.
    const QPointF at =
        WindowArithmetic::collapsedPosition(float(layoutSize().width()), m_parts.stripWidth(),
                                            m_parts.screen->workAreaTwips(), screenFactors());
    setTop(float(at.y()));
    setLeft(float(at.x()));
}

void DockController::placeDocked() {
    const QPointF at = WindowArithmetic::dockedPosition(m_parts.geometry->width(),
                                                        m_parts.screen->workAreaTwips());
    setTop(float(at.y()));
    setLeft(float(at.x()));
}

void DockController::comeForward(std::function<void()> thenShown) {
    // Nothing is written: the dock state reaches the disk with the next save.
    // A window the window manager minimised, shaded or maximised is mapped
    // again as a normal one.
    auto forward = [this, thenShown = std::move(thenShown)] {
        m_parts.window->show();
        m_parts.window->raise();
        if (thenShown)
            thenShown();
    };
    if (sliding()) {
        m_wanted = false;
        m_thenShown.emplace_back(std::move(forward));
    } else if (m_collapsed) {
        toggle(std::move(forward));
    } else if (m_parts.window->isVisible() && m_parts.geometry->outOfNormalState()) {
        slide(After::Return, std::move(forward));
    } else {
        forward();
    }
}

void DockController::screenChanged() {
    const WindowGeometry &window = *m_parts.geometry;
    const ScreenMetrics &screen = *m_parts.screen;
    // A window the user moved is left where it is while part of it is on a
    // screen; otherwise it is placed again for its dock state, so that a
    // collapsed window's sliver cannot end up off every screen.
    if (m_placement->movedByUser() &&
        WindowArithmetic::onAScreen(
            TwipsGeometry::toPixels(window.left(), window.top(), window.width(), window.height(),
                                    screen.twipsPerPixelX(), screen.twipsPerPixelY()),
            screen.screenRects()))
        return;
    if (m_collapsed)
        placeCollapsed();
    else
        placeDocked();
}

void DockController::slideRefused() {
    // The desktop kept the window where it was. The caption and the dock
    // state go back, so that the button and the settings file tell the
    // truth, and the user learns why, once.
    // A slide begun since is watched by itself.
    if (sliding())
        return;
    if (m_collapsed) {
        setCollapsed(false);
        slide(After::Nothing);
    } else {
        setCollapsed(true);
    }
    tellOnce(Refusal::Slide);
}

void DockController::placingRefused() {
    // The desktop puts the window where it likes: no collapse is claimed,
    // the window is an ordinary decorated one again, and the user learns
    // why, once.
    if (sliding())
        return;
    if (m_collapsed || m_parts.geometry->slidOff()) {
        setCollapsed(false);
        slide(After::Nothing);
    }
    tellOnce(Refusal::Placing);
}

void DockController::tellOnce(Refusal refusal) {
    if (m_refusalTold)
        return;
    m_refusalTold = true;
    emit refused(refusal);
}

void DockController::frameAdopted() {
    // A new window keeps its client area, so its outer size changed: the
    // layout runs for it, and the window docks again for its new width.
    emit layoutNeeded();
    if (m_placement->movedByUser())
        return;
    if (m_collapsed)
        placeCollapsed();
    else
        placeDocked();
}
