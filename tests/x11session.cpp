#include "x11session.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

X11Session::X11Session() = default;

X11Session::~X11Session() {
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.kill();
        m_windowManager.waitForFinished(2000);
    }
    if (m_display)
        XCloseDisplay(m_display);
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
    m_server.start(xvfb,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-dpi"), QStringLiteral("96")});
    if (!m_server.waitForStarted(5000)) {
        m_error = m_server.errorString();
        return false;
    }
    QByteArray number;
    const QDeadlineTimer deadline(15000);
    while (!number.contains('\n') && !deadline.hasExpired()) {
        if (!m_server.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
            m_server.state() != QProcess::Running)
            break;
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = QStringLiteral("Xvfb did not report a display: ") +
                  QString::fromLocal8Bit(m_server.readAllStandardError());
        return false;
    }
    m_displayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_display = XOpenDisplay(m_displayName.toLatin1().constData());
    if (!m_display) {
        m_error = QStringLiteral("cannot open display ") + m_displayName;
        return false;
    }
    return true;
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

bool X11Session::startWindowManager() {
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        m_error = QStringLiteral("openbox is not installed");
        return false;
    }
    m_windowManager.setProcessEnvironment(toolEnvironment());
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(openbox, {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(5000)) {
        m_error = m_windowManager.errorString();
        return false;
    }
    // A window manager announces itself by owning the WM_S0 selection.
    const Atom selection = XInternAtom(m_display, "WM_S0", False);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (XGetSelectionOwner(m_display, selection) != None)
            return true;
        QThread::msleep(20);
    }
    m_error = QStringLiteral("openbox did not start");
    return false;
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

unsigned long X11Session::inputFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}
