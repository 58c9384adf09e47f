#pragma once

#include <QElapsedTimer>
#include <QObject>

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
    WindowPlacement(QWidget *window, WindowGeometry &geometry);

    // The window was shown; it settles a moment later.
    void shown();
    // The window moved or changed size, by anyone.
    void moved();
    // The program just asked for a position or size.
    void requested();

    bool settled() const { return m_settled; }
    // The user moved the window since the program last placed it.
    bool movedByUser() const { return m_movedByUser; }

private:
    void settle();

    QWidget *m_window;
    WindowGeometry *m_geometry;
    QElapsedTimer m_sinceRequest;
    int m_requests = 0;
    bool m_settled = false;
    bool m_movedByUser = false;
};
