#pragma once

#include "windowarithmetic.h"
#include "windowplacement.h"
#include "x11events.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QTimer;
class QWidget;
class ScreenMetrics;
class WindowGeometry;

// Where the window stands against the right edge of the screen, and the
// slide between docked and collapsed: the collapse button's toggle, the
// placements it asks for, what the desktop refuses, a frame that turns out
// other than the one reckoned with, bringing the window forward, and screen
// changes. The dock state is the controller's own; the button's caption is
// drawn from it and says what a click does next, and the window's model
// keeps a copy for the settings file.
//
// A slide runs through its phases as the window manager answers: nothing
// waits on the window's thread, which goes on drawing and hearing the
// server, and a bound for each answer keeps a window manager that does not
// answer from holding the slide up.
class DockController : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QWidget *window = nullptr;
        WindowGeometry *geometry = nullptr;
        const ScreenMetrics *screen = nullptr;
        QPushButton *button = nullptr; // the collapse button
        qint16 *collapsed = nullptr;   // the model's dock state: 1 collapsed, 0 docked
        // The tab strip's width in twips, which the sliver is made of.
        std::function<float()> stripWidth;
        // False where the program cannot place its own window.
        bool placeable = true;
        WindowPlacement::Timings timings = WindowPlacement::Timings();
    };

    explicit DockController(const Parts &parts, QObject *parent = nullptr);

    // A slide's phases. The window manager lets go of the window in the
    // first three, each waiting for one answer: Qt's own minimised state
    // ended, the window manager's states ended, the window unmapped. The
    // window then gets its kind and place for the new dock state (Retyped),
    // is mapped (Mapping, until the server tells the map), and is watched
    // until it stands where asked (Arriving), while a new slide may already
    // begin.
    enum class Phase { Still, Restoring, Leaving, Unmapping, Retyped, Mapping, Arriving };
    // What moves a slide on: the window manager's answer to the phase's
    // request, the bound for it, and the end of the watch over the arrival.
    enum class Cue { Answered, TimedOut, Arrived, Refused };
    static Phase next(Phase phase, Cue cue);
    Phase phase() const { return m_phase; }
    // Between the first request of a slide and the window's mapping.
    bool sliding() const;

    WindowPlacement &placement() { return *m_placement; }
    // The window stands where the program put it, and the window manager's
    // answers to the program's requests are in.
    bool placed() const;

    // The collapse button's click: collapsed when docked, docked when
    // collapsed. `thenShown` runs as the window is mapped again (at once
    // where nothing unmaps it), so that it takes the keyboard with the
    // mapping. A click during a slide counts once the slide has come
    // through.
    void toggle(std::function<void()> thenShown = {});
    // Brings the window into a stored dock state through one toggle.
    void restore(qint16 collapsed);
    // The first docking, before the window is shown: left first, then top.
    void dockFirst();
    // The user asked for the window: docked, in a normal state, shown and
    // raised; then `thenShown` runs, for the window to take the keyboard.
    void comeForward(std::function<void()> thenShown = {});
    // The desktop refused a placement once already.
    bool refusalTold() const { return m_refusalTold; }
    // The screen's size or the monitor arrangement changed.
    void screenChanged();

    // The program asks for a position: the window manager's answer is told
    // apart from the user's hand.
    void setLeft(float twips);
    void setTop(float twips);
    void requested();

    // The window size the layout works from: the client area and the
    // reference frame, whatever frame the window manager draws.
    QSizeF layoutSize() const;
    WindowArithmetic::Factors screenFactors() const;

    // The window is collapsed against the right edge, or docked.
    bool collapsed() const { return m_collapsed; }
    // Draws the collapse button's caption from the dock state and has the
    // window word its tooltip and accessible name for the same action.
    void showState();
    // What a click on the collapse button does next: ">" collapses a docked
    // window, "<" docks a collapsed one.
    static QString caption(bool collapsed);

    enum class Refusal {
        Slide,   // the desktop kept the window on the screen
        Placing, // the desktop places the window by itself, wherever asked
    };

signals:
    // The window's size changed by the window manager's hand: lay it out.
    void layoutNeeded();
    // The desktop refused a placement; sent the first time only, so that
    // the user is told once.
    void refused(DockController::Refusal refusal);
    // The button's caption changed with the dock state; the window words
    // its tooltip.
    void captionChanged();

private:
    // What follows a slide once the window is mapped: the watch for a
    // slide, the watch for a window asked back to its normal state, or
    // nothing for a slide that takes back one the desktop refused.
    enum class After { Arrival, Return, Nothing };
    // Slides the window to the dock state it has now.
    void slide(After after, std::function<void()> thenShown = {});
    bool unmaps() const;
    void enter(Phase phase);
    void cue(Cue cue);
    void heard(const X11Events::Event &event);
    bool answered() const;
    void arrive();
    void placeCollapsed();
    void placeDocked();
    void slideRefused();
    void placingRefused();
    void frameAdopted();
    void tellOnce(Refusal refusal);
    void setCollapsed(bool collapsed);

    Parts m_parts;
    WindowPlacement *m_placement;
    QTimer *m_bound;
    bool m_refusalTold = false;
    bool m_collapsed = false;
    // The slide under way, to the dock state `m_collapsed`: its phase and
    // what follows it. Clicks during it change `m_wanted`.
    Phase m_phase = Phase::Still;
    After m_after = After::Nothing;
    bool m_wanted = false;
    std::vector<std::function<void()>> m_thenShown;
};
