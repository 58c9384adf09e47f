#pragma once

#include "activation.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>

#include <cstdint>

#include <optional>

class QWidget;

// What the program asks of the X window system about its own top-level
// window, beyond what Qt offers: the frame the window manager really drew,
// and the window kind that lets the collapsed window pass the screen's edge.
// Everything answers "nothing known" and does nothing on other platforms.
class NativeWindow {
public:
    explicit NativeWindow(QWidget *window);

    // Qt runs on X11 (directly or through XWayland).
    static bool onX11();
    // Qt runs as a native Wayland client: it cannot place its own window.
    static bool onNativeWayland();

    // The frame the window manager announces in _NET_FRAME_EXTENTS, in Qt's
    // pixels. Missing when it announces none: the parent window's geometry
    // is never taken for a frame, since compositors count their shadows in it.
    std::optional<QMargins> frameExtents() const;
    // The same in the screen's own (device) pixels.
    std::optional<QMargins> deviceFrameExtents() const;

    // Where the X server says the client area stands, in device pixels of
    // the root window, asked of the server itself (GetGeometry, then
    // TranslateCoordinates to the root): Qt keeps the position it asked for
    // where a window manager places the window by itself and tells no move.
    // Missing off X11 and before the window exists.
    std::optional<QPoint> serverPosition() const;

    // Moves the client area to a point given in device pixels. Under a
    // fractional scale factor Qt's pixels reach only every fifth or so
    // device pixel; the window's fixed amounts of screen pixels need them all.
    void moveClientTo(const QPoint &devicePixels);

    // The monitors as the X server's Xinerama tells them, in device pixels;
    // empty without Xinerama or off X11.
    static QList<QRect> xineramaHeads();
    // The work area the window manager publishes for the current desktop
    // (_NET_WORKAREA), in device pixels; missing where none is published.
    static std::optional<QRect> workArea();

    // Whether a window manager runs on the display.
    static bool windowManagerRunning();
    // Drops the frame announced for an earlier mapping, so that the next
    // one is waited for rather than taken from a window that is gone.
    void forgetFrame();

    // Marks the (unmapped) window as a dock or gives it back its own kind.
    // Window managers keep ordinary windows on screen, and some keep a part
    // of them there; a dock stands where it asks, undecorated and above
    // ordinary windows.
    void setDock(bool dock);

    // The atom of _NET_FRAME_EXTENTS, which names the property in its
    // change notices; 0 off X11.
    static uint32_t frameExtentsAtom();
    // The window's id on the X server, 0 off X11 or before it exists: the
    // window manager's answers name it.
    uint32_t windowId() const;

    // The window manager has let go of the hidden window (WM_STATE withdrawn
    // or gone), so that the next mapping is a new one that reads the
    // window's kind again. True where no window manager runs.
    bool released() const;
    // The window manager shows the window in its normal state again, after
    // it was asked out of a minimised one. True where none runs.
    bool shownNormally() const;

    // The window manager has minimised, shaded or maximised the window.
    bool outOfNormalState() const;
    // Asks the window manager to end them, as a pager would: a window
    // manager that keeps a window shaded while unmapping it would keep it so
    // when it is mapped again. Returns whether it asked, so that the answer
    // (normalStatesLeft()) is worth waiting for.
    bool askOutOfNormalStates() const;
    // None of the states asked away is left in _NET_WM_STATE.
    bool normalStatesLeft() const;
    // Takes those states off the withdrawn window: some window managers
    // leave them there, and Qt would map the window with them again.
    void dropOutOfNormalStates();

    // Gives the window the keyboard focus, as the user asked with the
    // request that brought `activation`: the window manager is asked with
    // the time of the user's click or key that the startup id carries, or,
    // for a request without one (a terminal, a key bound in the desktop),
    // with the X server's present time, as the request came from the user
    // just now; that time comes with a notice a round trip later, and the
    // request goes out then. The desktop also learns that the start it
    // announced is complete. On Wayland the compositor gets the token.
    void activate(const Activation &activation);
    // The window that has the keyboard now, as the window manager names it
    // (or, without one, the X server): 0 for none, or for this one.
    uint32_t keyboardOwner() const;
    // Once the window is shown again, gives the keyboard back to `owner`
    // (from keyboardOwner()) where it is still there, or else lets it go:
    // what the user types next must not land in a window slid away.
    void giveKeyboardBackOnceShown(uint32_t owner);

    // Whether the window has the keyboard now, as the X server says: Qt
    // hears of the keyboard going to another window only a moment later.
    bool hasKeyboard() const;
    // The time of the user's action in a startup id ("..._TIME<n>").
    static std::optional<uint32_t> startupTime(const QString &startupId);

    // Maps the window, when next shown, without taking the keyboard focus:
    // the session's start at login must not take it from what the user
    // already does. Set only around that first showing: each slide maps
    // the window again.
    void setShownWithoutFocus(bool without);

private:
    std::optional<uint32_t> icccmState() const;
    // Asks for the keyboard with `time` as the user's.
    void activateAt(const Activation &activation, uint32_t time);

    QWidget *m_window;
    // The kind Qt gave the window, restored when it is no dock any more.
    mutable std::optional<QList<uint32_t>> m_ownKind;
};
