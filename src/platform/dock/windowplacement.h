#pragma once

#include "x11events.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;
class WindowGeometry;

// Keeps the window where the program put it while the window manager frames
// and places it, and tells a move the user made from the window manager's
// answer to the program's own request.
//
// Some window managers place a new window by their own rules and reframe it
// after it is mapped; the window then asks again for where it belongs, a
// few times at most, so that one which insists is not fought for ever.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    struct Timings {
        // Long enough for a window manager to frame and place a new window.
        int settleMs = 300;
        // A move this soon after the program's own request is the window
        // manager's answer to it, not the user's hand.
        int answerMs = 1000;
        // How long a window manager may take to put a window where it was
        // asked, how often it asks again, and how long it must stand still
        // to have arrived. The window looks where it stands whenever the
        // window manager tells a change, and at each of those bounds.
        int arrivalMs = 3000;
        // The least wait for the window manager's answers to a request.
        int lookMs = 25;
        int askAgainMs = 100;
        int standMs = 200;
    };

    WindowPlacement(QWidget *window, WindowGeometry &geometry, const Timings &timings);

    // The window was shown; it settles a moment later.
    void shown();
    // The window moved or changed size, by anyone.
    void moved();
    // The program just asked for a position or size.
    void requested();

    bool settled() const { return m_settled; }
    // The user moved the window since the program last placed it.
    bool movedByUser() const { return m_movedByUser; }

    // The program moved the window to where it belongs, maybe past the edge
    // of the screen: looks where it really ends up, once it is shown, asks
    // again while it is elsewhere, and tells arrived() or, for a slide,
    // refused() when the desktop kept it elsewhere.
    void checkArrival(bool slide = true);
    // The same, for a window just asked back from minimised or shaded: the
    // window manager may still show it so for a moment, which is no reason
    // to stop looking.
    void checkReturn();
    bool checking() const { return m_checking; }
    // Sizes and positions the window manager told since the program's last
    // request are still to be taken over.
    bool answersDue() const;

signals:
    // The real frame is known now, and differs from the one the window's
    // figures were computed with: the window is laid out and placed again.
    void frameAdopted();
    void arrived();
    void refused();
    // The desktop places the window by itself wherever the program asks
    // (the X server keeps it elsewhere and Qt was told no move): neither the
    // dock nor a slide can be had.
    void placingRefused();
    // The window manager's answers to the program's requests are in, and the
    // window's figures now follow a size it gave instead of the one asked.
    void tookOver();

private:
    void settle();
    void heard(const X11Events::Event &event);
    void look();
    void lookLater();
    void awaitAnswers();
    void takeOver();

    QWidget *m_window;
    WindowGeometry *m_geometry;
    Timings m_timings;
    QElapsedTimer m_sinceRequest;
    QElapsedTimer m_sinceCheck;
    QElapsedTimer m_standing;
    QElapsedTimer m_sinceShown;
    QTimer *m_lookTimer;
    QTimer *m_answerTimer;
    bool m_checking = false;
    bool m_slide = false;
    bool m_returning = false; // asked back to the normal state, not there yet
    int m_asked = 0;
    int m_requests = 0;
    bool m_settled = false;
    bool m_movedByUser = false;
};
