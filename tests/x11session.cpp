#include "x11session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Windows come and go while the tests walk the tree (a window manager's own,
// a message box): asking about one that just went is no failure of the test.
int ignoreErrors(Display *, XErrorEvent *) {
    return 0;
}

} // namespace

// Runs on a thread of its own, with a connection of its own, so that it
// answers while the test waits on the program.
class SelfPlacingWindowManager {
public:
    explicit SelfPlacingWindowManager(Display *display)
        : m_display(display) {}
    ~SelfPlacingWindowManager() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        XCloseDisplay(m_display);
    }

    bool start() {
        const Window root = DefaultRootWindow(m_display);
        XSelectInput(m_display, root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(m_display, False);
        // It announces itself as window managers do, so that the program
        // counts on one.
        const Window check = XCreateSimpleWindow(m_display, root, -10, -10, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, XInternAtom(m_display, "WM_S0", False), check, CurrentTime);
        XSync(m_display, False);
        m_thread = std::thread([this] { run(); });
        return true;
    }

private:
    static constexpr int FrameX = 40;
    static constexpr int FrameY = 60;

    void run() {
        const int fd = ConnectionNumber(m_display);
        while (!m_stop) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                handle(event);
            }
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 20);
        }
    }

    void setState(Window window, long state) {
        const Atom wmState = XInternAtom(m_display, "WM_STATE", False);
        if (state < 0) {
            XDeleteProperty(m_display, window, wmState);
            return;
        }
        long value[2] = {state, None};
        XChangeProperty(m_display, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(value), 2);
    }

    void release(Window client) {
        const auto frame = m_frames.find(client);
        if (frame == m_frames.end())
            return;
        XUnmapWindow(m_display, frame->second);
        XReparentWindow(m_display, client, DefaultRootWindow(m_display), FrameX, FrameY);
        XDestroyWindow(m_display, frame->second);
        setState(client, -1);
        m_frames.erase(frame);
        XSync(m_display, False);
    }

    void handle(const XEvent &event) {
        switch (event.type) {
        case MapRequest: {
            const Window client = event.xmaprequest.window;
            if (m_frames.count(client)) {
                XMapWindow(m_display, client);
                break;
            }
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, client, &attributes))
                break;
            const Window frame =
                XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), FrameX, FrameY,
                                    static_cast<unsigned>(attributes.width),
                                    static_cast<unsigned>(attributes.height), 0, 0, 0);
            // The client's own requests come here, as to the root before.
            XSelectInput(m_display, frame, SubstructureRedirectMask | SubstructureNotifyMask);
            XAddToSaveSet(m_display, client);
            XReparentWindow(m_display, client, frame, 0, 0);
            XMapWindow(m_display, client);
            XMapWindow(m_display, frame);
            setState(client, NormalState);
            m_frames[client] = frame;
            XSync(m_display, False);
            break;
        }
        case ConfigureRequest: {
            const XConfigureRequestEvent &request = event.xconfigurerequest;
            // Sizes only; a request for the same size is not answered at all.
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, request.window, &attributes))
                break;
            XWindowChanges changes{};
            unsigned int mask = 0;
            if ((request.value_mask & CWWidth) && request.width != attributes.width) {
                changes.width = request.width;
                mask |= CWWidth;
            }
            if ((request.value_mask & CWHeight) && request.height != attributes.height) {
                changes.height = request.height;
                mask |= CWHeight;
            }
            if (!mask)
                break;
            XConfigureWindow(m_display, request.window, mask, &changes);
            if (const auto frame = m_frames.find(request.window); frame != m_frames.end())
                XResizeWindow(m_display, frame->second,
                              static_cast<unsigned>(
                                  std::max(1, mask & CWWidth ? changes.width : attributes.width)),
                              static_cast<unsigned>(std::max(
                                  1, mask & CWHeight ? changes.height : attributes.height)));
            XSync(m_display, False);
            break;
        }
        case UnmapNotify:
            if (event.xunmap.event != DefaultRootWindow(m_display))
                release(event.xunmap.window);
            break;
        case DestroyNotify:
            release(event.xdestroywindow.window);
            break;
        default:
            break;
        }
    }

    Display *m_display;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::map<Window, Window> m_frames;
};

X11Session::X11Session() = default;

X11Session::~X11Session() {
    m_selfPlacing.reset();
    if (m_windowManager.state() != QProcess::NotRunning) {
        // The window manager runs in a process group of its own with its
        // session bus: the whole group ends.
        ::kill(-static_cast<pid_t>(m_windowManager.processId()), SIGKILL);
        m_windowManager.waitForFinished(2000);
    }
    if (m_display) {
        for (const unsigned long window : std::as_const(m_windows))
            XDestroyWindow(m_display, window);
        XCloseDisplay(m_display);
    }
    if (m_nested.state() != QProcess::NotRunning) {
        m_nested.terminate();
        if (!m_nested.waitForFinished(5000))
            m_nested.kill();
        m_nested.waitForFinished(2000);
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }
}

bool X11Session::start(const QString &screen) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed");
        return false;
    }
    // -displayfd picks a free display and writes its number to stdout, so
    // parallel tests never collide.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // The server ends with the test, even one killed before its destructors
    // run, and the programs on it end with their display.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_server.start(xvfb,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-dpi"), QStringLiteral("96")});
    if (!m_server.waitForStarted(5000)) {
        m_error = m_server.errorString();
        return false;
    }
    XSetErrorHandler(ignoreErrors);
    return connectTo(m_server, QStringLiteral("Xvfb"));
}

bool X11Session::startSelfPlacingWindowManager() {
    Display *own = XOpenDisplay(m_displayName.toLatin1().constData());
    if (!own) {
        m_error = QStringLiteral("cannot open display ") + m_displayName;
        return false;
    }
    m_selfPlacing = std::make_unique<SelfPlacingWindowManager>(own);
    return m_selfPlacing->start();
}

bool X11Session::connectTo(QProcess &server, const QString &name) {
    QByteArray number;
    const QDeadlineTimer deadline(15000);
    while (!number.contains('\n') && !deadline.hasExpired()) {
        if (!server.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
            server.state() != QProcess::Running)
            break;
        number += server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = name + QStringLiteral(" did not report a display: ") +
                  QString::fromLocal8Bit(server.readAllStandardError().right(800));
        return false;
    }
    if (m_display)
        XCloseDisplay(m_display);
    m_displayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_display = XOpenDisplay(m_displayName.toLatin1().constData());
    if (!m_display) {
        m_error = QStringLiteral("cannot open display ") + m_displayName;
        return false;
    }
    return true;
}

bool X11Session::startMonitors(const QList<QSize> &monitors, MonitorServer server) {
    if (monitors.isEmpty()) {
        m_error = QStringLiteral("no monitors");
        return false;
    }
    return server == MonitorServer::NestedXinerama ? startNestedMonitors(monitors)
                                                   : startMonitorOutputs(monitors);
}

bool X11Session::startNestedMonitors(const QList<QSize> &monitors) {
    const QString xephyr = QStandardPaths::findExecutable(QStringLiteral("Xephyr"));
    if (xephyr.isEmpty()) {
        m_error = QStringLiteral("Xephyr is not installed");
        return false;
    }
    int width = 0;
    int height = 0;
    for (const QSize &monitor : monitors) {
        width += monitor.width();
        height = std::max(height, monitor.height());
    }
    if (!start(QStringLiteral("%1x%2x24").arg(width).arg(height)))
        return false;
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("+xinerama"),  QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"),        QStringLiteral("-dpi"),
                          QStringLiteral("96")};
    for (const QSize &monitor : monitors)
        arguments << QStringLiteral("-screen")
                  << QStringLiteral("%1x%2").arg(monitor.width()).arg(monitor.height());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    m_nested.setProcessEnvironment(env);
    m_nested.setProcessChannelMode(QProcess::SeparateChannels);
    m_nested.start(xephyr, arguments);
    if (!m_nested.waitForStarted(5000)) {
        m_error = m_nested.errorString();
        return false;
    }
    return connectTo(m_nested, QStringLiteral("Xephyr"));
}

bool X11Session::startMonitorOutputs(const QList<QSize> &monitors) {
    const QString xorg = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
    if (xorg.isEmpty()) {
        m_error = QStringLiteral("Xorg is not installed");
        return false;
    }
    if (!QFile::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so"))) {
        m_error = QStringLiteral("Xorg's dummy driver is not installed");
        return false;
    }
    int width = 0;
    int height = 0;
    for (const QSize &monitor : monitors) {
        width += monitor.width();
        height = std::max(height, monitor.height());
    }
    // The driver's first output starts alone; the others are switched on
    // below, as a user's display settings would.
    constexpr char Config[] = R"(Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam %1
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual %2 %3
    EndSubSection
EndSection
)";
    // Video memory in KiB, room for the desktop twice over.
    const QByteArray text = QString::fromLatin1(Config)
                                .arg(width * height * 4 / 1024 * 2)
                                .arg(width)
                                .arg(height)
                                .toLatin1();
    const QString config = m_home.path() + QStringLiteral("/xorg.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        m_error = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.close();
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // -noreset: the outputs set below stay when the last client leaves; it
    // takes no console of its own (-novtswitch -sharevts).
    m_server.start(xorg,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-config"),
                    config, QStringLiteral("-logfile"), m_home.path() + QStringLiteral("/xorg.log"),
                    QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-novtswitch"), QStringLiteral("-sharevts"),
                    QStringLiteral("-dpi"), QStringLiteral("96")});
    if (!m_server.waitForStarted(5000)) {
        m_error = m_server.errorString();
        return false;
    }
    XSetErrorHandler(ignoreErrors);
    if (!connectTo(m_server, QStringLiteral("Xorg")))
        return false;
    const auto output = [](qsizetype i) { return QStringLiteral("DUMMY%1").arg(i); };
    const auto mode = [](const QSize &size) {
        return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    };
    QStringList arrangement;
    int left = 0;
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        if (i > 0 && !run(QStringLiteral("xrandr"),
                          {QStringLiteral("--addmode"), output(i), mode(monitors[i])})) {
            m_error = QStringLiteral("the dummy driver has no mode ") + mode(monitors[i]);
            return false;
        }
        arrangement << QStringLiteral("--output") << output(i) << QStringLiteral("--mode")
                    << mode(monitors[i]) << QStringLiteral("--pos")
                    << QStringLiteral("%1x0").arg(left);
        if (i == 0)
            arrangement << QStringLiteral("--primary");
        left += monitors[i].width();
    }
    // The driver tells that an output is connected once a client asks it to
    // look (xrandr's query does); window managers read the outputs without
    // asking (xfwm4 then sees the primary alone).
    if (!run(QStringLiteral("xrandr"), arrangement) ||
        !run(QStringLiteral("xrandr"), {QStringLiteral("--query")})) {
        m_error = QStringLiteral("xrandr could not arrange the monitors");
        return false;
    }
    // A connection made now sees the desktop at its new size.
    XCloseDisplay(m_display);
    m_display = XOpenDisplay(m_displayName.toLatin1().constData());
    if (!m_display || DisplayWidth(m_display, DefaultScreen(m_display)) != width) {
        m_error = QStringLiteral("the desktop did not grow to %1 px").arg(width);
        return false;
    }
    return true;
}

QRect X11Session::boundsOf(unsigned long window, const std::function<bool(unsigned int)> &match,
                           const QRect &within) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return {};
    const QRect area = within.isNull() ? QRect(0, 0, attributes.width, attributes.height)
                                       : within & QRect(0, 0, attributes.width, attributes.height);
    if (area.isEmpty())
        return {};
    XImage *image =
        XGetImage(m_display, window, area.x(), area.y(), static_cast<unsigned>(area.width()),
                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QRect bounds;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            if (match(static_cast<unsigned int>(XGetPixel(image, x, y) & 0xffffff)))
                bounds |= QRect(area.x() + x, area.y() + y, 1, 1);
        }
    }
    XDestroyImage(image);
    return bounds;
}

bool X11Session::keysReach(unsigned long window) {
    const unsigned long focus = inputFocus();
    return focus == window || focus == PointerRoot;
}

bool X11Session::hasWindowType(unsigned long window, const QString &type) {
    XSync(m_display, False);
    const Atom wanted = XInternAtom(m_display, type.toLatin1().constData(), False);
    return property32(window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 16)
        .contains(static_cast<long>(wanted));
}

QList<QSize> X11Session::iconSizes(unsigned long window) {
    XSync(m_display, False);
    // Width, height and that many pixels, one icon after the other.
    const QList<long> data =
        property32(window, XInternAtom(m_display, "_NET_WM_ICON", False), XA_CARDINAL, 1 << 20);
    QList<QSize> sizes;
    for (qsizetype at = 0; at + 1 < data.size();) {
        const QSize size(static_cast<int>(data[at]), static_cast<int>(data[at + 1]));
        sizes.append(size);
        at += 2 + qsizetype(size.width()) * size.height();
    }
    return sizes;
}

QString X11Session::titleOf(unsigned long window) {
    const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char *data = nullptr;
    QString title;
    if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &rest, &data) == Success &&
        data) {
        title =
            QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
        XFree(data);
    }
    return title;
}

unsigned long X11Session::findWindow(unsigned long parent, const QString &title,
                                     unsigned long except) {
    Window root = 0;
    Window parentOfParent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, parent, &root, &parentOfParent, &children, &count))
        return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, children[i], &attributes) &&
            attributes.map_state == IsViewable && children[i] != except &&
            titleOf(children[i]) == title)
            found = children[i];
        else
            found = findWindow(children[i], title, except);
    }
    if (children)
        XFree(children);
    return found;
}

unsigned long X11Session::waitForWindow(const QString &title, int timeoutMs, unsigned long except) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        XSync(m_display, False);
        if (const unsigned long window = findWindow(DefaultRootWindow(m_display), title, except))
            return window;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return 0;
}

QRect X11Session::geometry(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

QProcessEnvironment X11Session::toolEnvironment() const {
    // Openbox keeps a log under the cache directory; none of it may land in
    // the user's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    env.insert(QStringLiteral("HOME"), m_home.path());
    for (const char *name :
         {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        env.insert(QString::fromLatin1(name), m_home.path());
    return env;
}

bool X11Session::startWindowManager(const QString &name) {
    // Each as a desktop session starts it, without session management and
    // without the compositing that would only slow a virtual screen down.
    const QHash<QString, QStringList> arguments{
        {QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}},
        {QStringLiteral("xfwm4"),
         {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")}},
        {QStringLiteral("metacity"),
         {QStringLiteral("--sm-disable"), QStringLiteral("--no-composite")}},
        {QStringLiteral("marco"),
         {QStringLiteral("--sm-disable"), QStringLiteral("--no-composite")}},
        {QStringLiteral("mutter"), {QStringLiteral("--x11"), QStringLiteral("--sm-disable")}},
        {QStringLiteral("kwin_x11"), {}},
        {QStringLiteral("fluxbox"), {}},
        {QStringLiteral("icewm"), {}},
    };
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        m_error = name + QStringLiteral(" is not installed");
        return false;
    }
    const QString home = m_home.path();
    for (const char *dir : {"run", "config", "cache", "data"})
        QDir(home).mkdir(QString::fromLatin1(dir));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setWorkingDirectory(home);
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager.setStandardOutputFile(home + QStringLiteral("/wm.log"));
    m_windowManager.setChildProcessModifier([] { ::setpgid(0, 0); });
    // A private session bus, which GNOME's and KDE's window managers need.
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (bus.isEmpty())
        m_windowManager.start(program, arguments.value(name));
    else
        m_windowManager.start(bus,
                              QStringList{QStringLiteral("--"), program} + arguments.value(name));
    if (!m_windowManager.waitForStarted(5000)) {
        m_error = m_windowManager.errorString();
        return false;
    }
    // A window manager announces itself by owning the WM_S0 selection, or
    // (fluxbox) only by naming itself on the root window.
    const Atom selection = XInternAtom(m_display, "WM_S0", False);
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        XSync(m_display, False);
        const bool named =
            property32(DefaultRootWindow(m_display), check, XA_WINDOW, 1).size() == 1;
        if (named || XGetSelectionOwner(m_display, selection) != None) {
            // Let it finish setting up its screen (panels, work area).
            QThread::msleep(300);
            return true;
        }
        if (m_windowManager.state() == QProcess::NotRunning)
            break;
        QThread::msleep(20);
    }
    QFile log(home + QStringLiteral("/wm.log"));
    m_error = name + QStringLiteral(" did not start: ") +
              (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(800))
                                             : QString());
    return false;
}

void X11Session::setResource(const QString &line) {
    const QByteArray text = line.toUtf8() + '\n';
    XChangeProperty(m_display, DefaultRootWindow(m_display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeAppend, reinterpret_cast<const unsigned char *>(text.constData()),
                    static_cast<int>(text.size()));
    XSync(m_display, False);
}

bool X11Session::addPanel(int top, int right) {
    const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
    const int screenHeight = DisplayHeight(m_display, DefaultScreen(m_display));
    // It stands at the right edge, or along the top when it is a top bar
    // alone.
    const QRect stands = right > 0 ? QRect(screenWidth - right, 0, right, screenHeight)
                                   : QRect(0, 0, screenWidth, std::max(1, top));
    const Window panel =
        XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), stands.x(), stands.y(),
                            static_cast<unsigned>(stands.width()),
                            static_cast<unsigned>(stands.height()), 0, 0, 0x336699);
    const Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
    Atom dock = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(m_display, panel, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&dock), 1);
    // left, right, top, bottom, then the start and end of each.
    long strut[12] = {0, right, top, 0, 0, 0, 0, screenHeight - 1, 0, screenWidth - 1, 0, 0};
    XChangeProperty(m_display, panel, XInternAtom(m_display, "_NET_WM_STRUT_PARTIAL", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(strut), 12);
    XChangeProperty(m_display, panel, XInternAtom(m_display, "_NET_WM_STRUT", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<unsigned char *>(strut), 4);
    XMapWindow(m_display, panel);
    XSync(m_display, False);
    // The window manager publishes the smaller work area.
    const Atom workArea = XInternAtom(m_display, "_NET_WORKAREA", False);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const QList<long> area = property32(DefaultRootWindow(m_display), workArea, XA_CARDINAL, 4);
        const bool reserved = area.size() == 4 && area[1] == top && area[2] == screenWidth - right;
        if (reserved)
            return true;
        QThread::msleep(20);
    }
    m_error = QStringLiteral("the window manager did not reserve the panel's room");
    return false;
}

QMargins X11Session::frameExtents(unsigned long window) {
    const QList<long> v =
        property32(window, XInternAtom(m_display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 4);
    if (v.size() != 4)
        return {};
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

QRect X11Session::outerGeometry(unsigned long window) {
    return geometry(window).marginsAdded(frameExtents(window));
}

bool X11Session::isViewable(unsigned long window) {
    XSync(m_display, False);
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

bool X11Session::run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessEnvironment(toolEnvironment());
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QRect X11Session::frameGeometry(unsigned long window) {
    Window current = window;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, current, &root, &parent, &children, &count))
            return {};
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        current = parent;
    }
    return geometry(current);
}

bool X11Session::click(const QPoint &at) {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool X11Session::type(const QString &text) {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool X11Session::startTyping(QProcess &typist, const QString &text) {
    typist.setProcessEnvironment(toolEnvironment());
    typist.start(QStringLiteral("xdotool"),
                 {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    return typist.waitForStarted(5000);
}

bool X11Session::showsLine(unsigned long window, unsigned int colour, int length) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage *image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    // Xvfb's 24-bit TrueColor visual holds a pixel as 0xRRGGBB.
    bool found = false;
    for (int y = 0; y < attributes.height && !found; ++y) {
        int run = 0;
        for (int x = 0; x < attributes.width && !found; ++x) {
            run = (XGetPixel(image, x, y) & 0xFFFFFFu) == colour ? run + 1 : 0;
            found = run >= length;
        }
    }
    XDestroyImage(image);
    return found;
}

bool X11Session::keys(const QStringList &keys) {
    return run(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
                   keys);
}

void X11Session::killServer() {
    if (m_display) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
    m_server.kill();
    m_server.waitForFinished(5000);
}

bool X11Session::requestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(m_display, window, False, NoEventMask, &event) != 0;
    XFlush(m_display);
    return sent;
}

bool X11Session::addWindowState(unsigned long window, const QString &state) {
    constexpr long Add = 1;
    constexpr long FromApplication = 1;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = Add;
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(m_display, state.toLatin1().constData(), False));
    // Maximised is asked for both ways at once.
    if (state == QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT"))
        event.xclient.data.l[2] =
            static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = FromApplication;
    const bool sent = XSendEvent(m_display, DefaultRootWindow(m_display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    XFlush(m_display);
    return sent;
}

bool X11Session::hasWindowState(unsigned long window, const QString &state) {
    XSync(m_display, False);
    const Atom wanted = XInternAtom(m_display, state.toLatin1().constData(), False);
    return property32(window, XInternAtom(m_display, "_NET_WM_STATE", False), XA_ATOM, 64)
        .contains(static_cast<long>(wanted));
}

QList<long> X11Session::property32(unsigned long window, unsigned long name, unsigned long type,
                                   long length) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char *data = nullptr;
    QList<long> values;
    if (XGetWindowProperty(m_display, window, name, 0, length, False, type, &actual, &format,
                           &count, &rest, &data) != Success ||
        !data)
        return values;
    // Xlib hands 32-bit values out as longs.
    if (format == 32) {
        const auto *longs = reinterpret_cast<const long *>(data);
        values = QList<long>(longs, longs + count);
    }
    XFree(data);
    return values;
}

unsigned long X11Session::inputFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

unsigned long X11Session::openWindow(const QString &title) {
    const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 100, 100,
                                              300, 200, 0, 0, 0xdddddd);
    m_windows.append(window);
    const QByteArray name = title.toUtf8();
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False),
                    XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name.constData()),
                    static_cast<int>(name.size()));
    XStoreName(m_display, window, name.constData());
    XSelectInput(m_display, window, KeyPressMask);
    XMapWindow(m_display, window);
    XSync(m_display, False);
    const QDeadlineTimer deadline(10000);
    while (!isViewable(window)) {
        if (deadline.hasExpired())
            return 0;
        QThread::msleep(20);
    }
    return window;
}

bool X11Session::focusWindow(unsigned long window, int timeoutMs) {
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The time of the user's click, as a real pager gives it: a window
        // manager given none takes the time it reads the request at, which
        // a busy one does late.
        const unsigned long clicked = serverTime();
        if (m_windowManager.state() == QProcess::Running) {
            // As a pager asks it, which every window manager grants.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = active;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;
            event.xclient.data.l[1] = static_cast<long>(clicked);
            XSendEvent(m_display, DefaultRootWindow(m_display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            XSetInputFocus(m_display, window, RevertToParent, clicked);
        }
        XSync(m_display, False);
        const QDeadlineTimer pause(1000);
        while (!pause.hasExpired()) {
            if (inputFocus() == window) {
                // The user types there.
                long typed = static_cast<long>(serverTime());
                XChangeProperty(m_display, window,
                                XInternAtom(m_display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                                PropModeReplace, reinterpret_cast<unsigned char *>(&typed), 1);
                XSync(m_display, False);
                return true;
            }
            QThread::msleep(10);
        }
    }
    return false;
}

unsigned long X11Session::serverTime() {
    // The time of a property change on a window of the session's own, which
    // nobody else changes.
    if (!m_clock) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        m_clock = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0,
                                InputOnly, CopyFromParent, CWEventMask, &attributes);
        m_windows.append(m_clock);
    }
    XEvent event{};
    while (XCheckWindowEvent(m_display, m_clock, PropertyChangeMask, &event)) {
    }
    XChangeProperty(m_display, m_clock, XInternAtom(m_display, "_QUILLET_TEST_TIME", False),
                    XA_STRING, 8, PropModeAppend, nullptr, 0);
    XWindowEvent(m_display, m_clock, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void X11Session::watchStartups() {
    // The messages go to the root window for whoever listens to its
    // property changes.
    XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
    XSync(m_display, False);
}

QByteArray X11Session::startupMessage(int timeoutMs) {
    const Atom begin = XInternAtom(m_display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(m_display, "_NET_STARTUP_INFO", False);
    QByteArray message;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        XSync(m_display, False);
        XEvent event;
        while (XCheckTypedEvent(m_display, ClientMessage, &event)) {
            const XClientMessageEvent &part = event.xclient;
            if (part.format != 8 || (part.message_type != begin && part.message_type != more))
                continue;
            if (part.message_type == begin)
                message.clear();
            const QByteArray bytes(part.data.b, 20);
            const qsizetype end = bytes.indexOf('\0');
            message += bytes.left(end < 0 ? 20 : end);
            if (end >= 0)
                return message;
        }
        QThread::msleep(10);
    }
    return QByteArray();
}
