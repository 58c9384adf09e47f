#pragma once

#include <QList>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A private X server for end-to-end tests, and the few things a test asks of
// it: find a window by its title, read where it stands, close it as a window
// manager would.
class X11Session {
public:
    X11Session();
    ~X11Session();

    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    // Starts Xvfb on a free display. False, with errorString(), when it
    // cannot be started.
    bool start(const QString &screen = QStringLiteral("1280x800x24"));
    QString displayName() const { return m_displayName; }

    // Starts a window manager (openbox unless named) on the display and
    // waits until it manages windows. It gets a private HOME, runtime
    // directory and session bus under `privateDir`, or under the server's
    // own temporary directory when none is given. False, with
    // errorString(), when it is not installed or does not start.
    bool startWindowManager(const QString &name = QStringLiteral("openbox"));

    // A window manager of the test's own that places every window by
    // itself, as weston places X windows: it frames each one at 40,60,
    // grants sizes but never a position, and tells the window no move (no
    // synthetic ConfigureNotify). False, with errorString(), when another
    // one runs.
    bool startSelfPlacingWindowManager();

    // How an X server tells its monitors: a nested Xephyr in Xvfb, one
    // screen per monitor joined by Xinerama, which RandR sees as a single
    // monitor; or Xorg's dummy driver with one RandR output per monitor,
    // as the graphics card of a desk with two monitors shows them.
    enum class MonitorServer { NestedXinerama, RandrOutputs };
    // Starts an X server that shows one monitor per size, side by side
    // from the left, the first the primary; the session then talks to it.
    // False, with errorString(), when it cannot be started.
    bool startMonitors(const QList<QSize> &monitors,
                       MonitorServer server = MonitorServer::NestedXinerama);

    // The bounding rectangle, in a window's own coordinates, of the pixels
    // of its client area inside `within` (all of it when empty) whose colour
    // (0xRRGGBB) `match` takes; empty when there is none.
    QRect boundsOf(unsigned long window, const std::function<bool(unsigned int)> &match,
                   const QRect &within = QRect());
    // Whether the keys typed now reach the window: it has the input focus,
    // or the focus follows the pointer.
    bool keysReach(unsigned long window);

    // Whether a window's _NET_WM_WINDOW_TYPE names `type`
    // (`_NET_WM_WINDOW_TYPE_DOCK` ...).
    bool hasWindowType(unsigned long window, const QString &type);
    // The sizes of the icons a window hands to panels (_NET_WM_ICON).
    QList<QSize> iconSizes(unsigned long window);

    // An X resource, as xrdb would set it (Xft.dpi for Qt's scale).
    void setResource(const QString &line);
    // A panel of the session's own: a dock window that reserves `top`
    // pixels along the top edge and `right` along the right edge.
    bool addPanel(int top, int right);
    // The frame the window manager announces around a window; none when it
    // announces none.
    QMargins frameExtents(unsigned long window);
    // The client area grown by the announced frame.
    QRect outerGeometry(unsigned long window);
    bool isViewable(unsigned long window);

    // Runs a tool (xdotool, xrandr) against the display; true when it
    // exits with 0.
    bool run(const QString &program, const QStringList &arguments);
    QString errorString() const { return m_error; }

    // A mapped top-level window whose title is `title`, waiting up to
    // `timeoutMs`; 0 when none appears.
    unsigned long waitForWindow(const QString &title, int timeoutMs, unsigned long except = 0);
    // Root coordinates of a window's own (client) area.
    QRect geometry(unsigned long window);
    // Root coordinates of the window with its frame: the outermost ancestor
    // below the root, which is the window manager's frame when there is one.
    QRect frameGeometry(unsigned long window);
    // The user's hand, through xdotool: a left click at a point of the
    // screen, typed text, a sequence of keys.
    bool click(const QPoint &at);
    bool type(const QString &text);
    bool keys(const QStringList &keys);
    // The same typing, started in `typist` and left to go on while the test
    // does something else; false when xdotool does not start.
    bool startTyping(QProcess &typist, const QString &text);

    // Whether a window shows a horizontal line of at least `length` pixels of
    // one colour (0xRRGGBB), as the edge of a bar drawn in it does.
    bool showsLine(unsigned long window, unsigned int colour, int length);

    // Ends the X server at once, as a crashed server or a compositor that
    // quits takes XWayland with it.
    void killServer();

    // The window that has the keyboard's input focus.
    unsigned long inputFocus();

    // Asks the window manager to add an _NET_WM_STATE (`_NET_WM_STATE_SHADED`
    // and so on) to a window, as its title bar's menu does, and tells
    // whether the window has one.
    bool addWindowState(unsigned long window, const QString &state);
    bool hasWindowState(unsigned long window, const QString &state);

    // Sends WM_DELETE_WINDOW, the request a close box makes.
    bool requestClose(unsigned long window);

    // The startup notification messages sent on the display from now on,
    // as a launcher hears them ("remove: ID=..."): watchStartups() starts
    // listening, startupMessage() waits (at most `timeoutMs`) for the next.
    void watchStartups();
    QByteArray startupMessage(int timeoutMs);

    // Another program's window, mapped and titled, which the test may give
    // the keyboard to; 0 when it does not appear.
    unsigned long openWindow(const QString &title);
    // Gives a window of the test's the keyboard as a pager or a click would,
    // waits (at most `timeoutMs`) until it has it, and then has the user
    // type there: its _NET_WM_USER_TIME, which window managers weigh a
    // request for the keyboard against, becomes the present time.
    bool focusWindow(unsigned long window, int timeoutMs = 5000);

private:
    // A property of 32-bit values (at most `length` of them); empty when the
    // window has none of that type.
    QList<long> property32(unsigned long window, unsigned long name, unsigned long type,
                           long length);
    unsigned long findWindow(unsigned long parent, const QString &title, unsigned long except);
    unsigned long serverTime();
    QString titleOf(unsigned long window);
    bool startNestedMonitors(const QList<QSize> &monitors);
    bool startMonitorOutputs(const QList<QSize> &monitors);
    // Waits for the display number that a server started with -displayfd 1
    // writes, then talks to that display.
    bool connectTo(QProcess &server, const QString &name);

    QProcessEnvironment toolEnvironment() const;

    QList<unsigned long> m_windows; // the test's own, destroyed with the session
    unsigned long m_clock = 0;      // a window that tells the server's time
    QTemporaryDir m_home;           // HOME of the window manager and the tools
    QProcess m_server;
    QProcess m_nested; // Xephyr, when the monitors are its
    std::unique_ptr<class SelfPlacingWindowManager> m_selfPlacing;
    QProcess m_windowManager;
    QString m_displayName;
    QString m_error;
    // Xlib's own name for a Display, so that Xlib.h stays out of this header.
    struct _XDisplay *m_display = nullptr; // NOLINT(bugprone-reserved-identifier)
};
