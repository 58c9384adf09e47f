// How long a click on the collapse button takes to bring the window to its
// final place, blink included, on each window manager: from the click to
// the moment the window is mapped where it belongs.
//
//   build/bench/bench_slide [--runs N] [window managers...]
//
// The click is xdotool's, so each figure also holds xdotool's own start.

#include "x11session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

const QString Title = QStringLiteral("Quillet Notes");

// Milliseconds from the click until `arrived` holds; -1 after 5 s.
template <typename Arrived> double timeClick(X11Session &x, const QPoint &at, Arrived arrived) {
    QElapsedTimer clock;
    clock.start();
    if (!x.click(at))
        return -1.0;
    while (clock.elapsed() < 5000) {
        if (arrived())
            return static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QThread::usleep(500);
    }
    return -1.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    QStringList managers;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else
            managers.append(args[i]);
    }
    if (managers.isEmpty())
        managers = {
            QStringLiteral("none"),     QStringLiteral("openbox"),  QStringLiteral("xfwm4"),
            QStringLiteral("metacity"), QStringLiteral("fluxbox"),  QStringLiteral("icewm"),
            QStringLiteral("mutter"),   QStringLiteral("kwin_x11"), QStringLiteral("marco")};

    std::printf("%-10s %22s %22s\n", "wm", "collapse ms (med/max)", "expand ms (med/max)");
    for (const QString &wm : managers) {
        X11Session x;
        if (!x.start(QStringLiteral("1920x1080x24")) ||
            (wm != QLatin1String("none") && !x.startWindowManager(wm))) {
            std::printf("%-10s %s\n", qPrintable(wm), qPrintable(x.errorString().left(60)));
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
        int y = 80;
        for (int i = 0; i < runs; ++i) {
            y = y >= 400 ? 80 : y + 20;
            collapse.push_back(
                timeClick(x, x.geometry(window).topLeft() + QPoint(4, y), collapsed));
            QThread::msleep(300);
            expand.push_back(timeClick(x, x.geometry(window).topLeft() + QPoint(4, y), docked));
            QThread::msleep(300);
        }
        std::printf("%-10s %12.0f / %-8.0f %12.0f / %-8.0f\n", qPrintable(wm), median(collapse),
                    *std::max_element(collapse.begin(), collapse.end()), median(expand),
                    *std::max_element(expand.begin(), expand.end()));
        std::fflush(stdout);
        program.kill();
        program.waitForFinished(3000);
    }
    return 0;
}
