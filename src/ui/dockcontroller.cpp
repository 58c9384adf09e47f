#include "dockcontroller.h"

#include "screenmetrics.h"
#include "twipsgeometry.h"
#include "windowgeometry.h"

#include <QPushButton>
#include <QWidget>

DockController::DockController(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_placement(new WindowPlacement(parts.window, *parts.geometry, parts.timings)) {
    connect(m_placement, &WindowPlacement::frameAdopted, this, &DockController::frameAdopted);
    connect(m_placement, &WindowPlacement::refused, this, &DockController::slideRefused);
    connect(m_placement, &WindowPlacement::placingRefused, this, &DockController::placingRefused);
    connect(m_placement, &WindowPlacement::tookOver, this, &DockController::layoutNeeded);
}

bool DockController::placed() const {
    return m_placement->settled() && !m_placement->checking() && !m_placement->answersDue();
}

QString DockController::caption(bool collapsed) {
    return collapsed ? QStringLiteral("<") : QStringLiteral(">");
}

void DockController::showState() {
    const QString text = caption(m_collapsed);
    m_parts.button->setText(text);
    emit captionChanged(text);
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

void DockController::toggle() {
    if (!m_parts.placeable) {
        // Nothing can move the window here: it stays as it is, and the
        // settings file says so.
        setCollapsed(false);
        return;
    }
    // Where a window manager keeps ordinary windows on screen, the window
    // passes the edge as an undecorated dock; docked it is decorated again.
    WindowGeometry &window = *m_parts.geometry;
    const bool collapse = !m_collapsed;
    setCollapsed(collapse);
    window.setSlidOff(collapse);
    if (collapse)
        placeCollapsed();
    else
        placeDocked();
    window.finishSliding();
    m_placement->checkArrival();
    if (m_parts.window->isVisible()) {
        m_parts.window->raise();
        m_parts.window->activateWindow();
    }
}

void DockController::restore(qint16 collapsed) {
    // Starting from the opposite of the stored state, one run of the toggle
    // lands in that state.
    m_collapsed = collapsed != 1;
    toggle();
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

void DockController::comeForward() {
    // Nothing is written: the dock state reaches the disk with the next save.
    // A window the window manager minimised, shaded or maximised is mapped
    // again as a normal one.
    if (m_collapsed)
        toggle();
    else if (m_parts.geometry->restoreNormalState()) {
        placeDocked();
        m_parts.geometry->finishSliding();
        m_placement->checkReturn();
    }
    m_parts.window->show();
    m_parts.window->raise();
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
    if (m_collapsed) {
        setCollapsed(false);
        m_parts.geometry->setSlidOff(false);
        placeDocked();
        m_parts.geometry->finishSliding();
    } else {
        setCollapsed(true);
    }
    tellOnce(Refusal::Slide);
}

void DockController::placingRefused() {
    // The desktop puts the window where it likes: no collapse is claimed,
    // the window is an ordinary decorated one again, and the user learns
    // why, once.
    if (m_collapsed || m_parts.geometry->slidOff()) {
        setCollapsed(false);
        m_parts.geometry->setSlidOff(false);
        placeDocked();
        m_parts.geometry->finishSliding();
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
