// How long a click on the collapse button takes to bring the window to its
// final place, blink included, on each window manager: from the button's
// press, put into the X server's queue through XTest, to the moment the
// window stands still where it belongs (viewable, at its final place, and
// still there a while later).
//
//   build/bench/bench_slide [--runs N] [window managers...]
//
// The window is looked at every half millisecond from the press on. The
// figure is the last moment it arrived at its final place, so a window that
// passes through it on the way, or leaves it again in a blink, is timed to
// its last arrival; it must then stay for kStillMs. Medians, with the fastest
// and the slowest click.

#include "x11session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>

namespace {

const QString Title = QStringLiteral("Quillet Notes");

// How long the window must stay in place for the slide to count as over.
constexpr qint64 kStillMs = 500;
constexpr qint64 kTimeoutMs = 5000;

// The user's hand: the pointer moved onto the button beforehand, so that only
// the press and release are timed, as a user's finger comes down on a button
// it already points at.
class Hand {
public:
    explicit Hand(const QString &displayName)
        : m_display(XOpenDisplay(displayName.toLatin1().constData())) {}
    ~Hand() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Hand(const Hand &) = delete;
    Hand &operator=(const Hand &) = delete;

    bool usable() const {
        int event = 0, error = 0, major = 0, minor = 0;
        return m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }
    void pointAt(const QPoint &at) {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XSync(m_display, False);
    }
    void click() {
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }

private:
    Display *m_display;
};

// Milliseconds from the press until the window last arrived where `arrived`
// says, once it has stayed there kStillMs; -1 when it does not within
// kTimeoutMs.
template <typename Arrived> double timeClick(Hand &hand, const QPoint &at, Arrived arrived) {
    hand.pointAt(at);
    // The hover's repaint is over before the finger comes down.
    QThread::msleep(50);
    QElapsedTimer clock;
    clock.start();
    hand.click();
    qint64 lastArrival = -1;
    bool there = false;
    while (clock.elapsed() < kTimeoutMs) {
        const bool now = arrived();
        const qint64 seen = clock.nsecsElapsed();
        if (now && !there)
            lastArrival = seen;
        there = now;
        if (there && lastArrival >= 0 && seen - lastArrival >= kStillMs * 1000000)
            return static_cast<double>(lastArrival) / 1e6;
        QThread::usleep(500);
    }
    return -1.0;
}

struct Spread {
    double median = -1, least = -1, most = -1;
};

Spread spread(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return {v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2, v.front(), v.back()};
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    int runs = 9;
    QStringList managers;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            managers.append(args[i]);
    }
    if (managers.isEmpty())
        managers = {
            QStringLiteral("none"),     QStringLiteral("openbox"),  QStringLiteral("xfwm4"),
            QStringLiteral("metacity"), QStringLiteral("fluxbox"),  QStringLiteral("icewm"),
            QStringLiteral("mutter"),   QStringLiteral("kwin_x11"), QStringLiteral("marco")};

    std::printf("from the XTest press to the window standing still in place; %d clicks each, "
                "median [fastest-slowest], ms\n",
                runs);
    std::printf("%-10s %24s %24s %6s\n", "wm", "collapse", "expand", "lost");
    for (const QString &wm : managers) {
        X11Session x;
        if (!x.start(QStringLiteral("1920x1080x24")) ||
            (wm != QLatin1String("none") && !x.startWindowManager(wm))) {
            std::printf("%-10s %s\n", qPrintable(wm), qPrintable(x.errorString().left(60)));
            continue;
        }
        Hand hand(x.displayName());
        if (!hand.usable()) {
            std::printf("%-10s the X server has no XTEST extension\n", qPrintable(wm));
            continue;
        }
        QTemporaryDir dir;
        QTemporaryDir home;
        const QString executable = dir.path() + QStringLiteral("/quillet-notes");
        QFile::copy(QStringLiteral(QUILLET_PROGRAM), executable);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), x.displayName());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        program.setProcessEnvironment(env);
        program.start(executable, {});
        const unsigned long window = x.waitForWindow(Title, 20000);
        if (!window) {
            std::printf("%-10s no window\n", qPrintable(wm));
            continue;
        }
        const auto docked = [&] {
            const QRect outer = x.outerGeometry(window);
            return x.isViewable(window) && outer.right() + 1 == 1920 && outer.top() == 0;
        };
        const auto collapsed = [&] {
            return x.isViewable(window) && x.geometry(window).topLeft() == QPoint(1907, -32);
        };
        QElapsedTimer settle;
        settle.start();
        while (!docked() && settle.elapsed() < 5000)
            QThread::msleep(5);
        QThread::msleep(400);
        std::vector<double> collapse;
        std::vector<double> expand;
        int lost = 0;
        int y = 80;
        for (int i = 0; i < runs; ++i) {
            y = y >= 400 ? 80 : y + 20;
            const double in =
                timeClick(hand, x.geometry(window).topLeft() + QPoint(4, y), collapsed);
            QThread::msleep(300);
            const double out = timeClick(hand, x.geometry(window).topLeft() + QPoint(4, y), docked);
            QThread::msleep(300);
            // A click that never brings the window in place is counted, not timed.
            for (const auto &[ms, into] : {std::pair{in, &collapse}, std::pair{out, &expand}}) {
                if (ms < 0)
                    ++lost;
                else
                    into->push_back(ms);
            }
        }
        const Spread in = spread(collapse);
        const Spread out = spread(expand);
        std::printf("%-10s %8.1f [%5.1f-%6.1f] %8.1f [%5.1f-%6.1f] %6d\n", qPrintable(wm),
                    in.median, in.least, in.most, out.median, out.least, out.most, lost);
        std::fflush(stdout);
        program.kill();
        program.waitForFinished(3000);
    }
    return 0;
}
