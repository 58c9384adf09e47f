// The window on the desktops users run: each row starts one window manager
// under its own X server and takes the window through everything that
// depends on it: docking, the client area, the sliver, expanding, the
// stored size and dock state over restarts, and coming back from minimised.

#include "x11session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// How long a window manager on a loaded machine may take to frame a window
// and put it where it was asked: with the whole suite running beside it,
// xfwm4 was seen to need just over the 5 s allowed before, where alone it
// has the window docked well within a second.
constexpr int PlacedMs = 10000;

const QString Title = QStringLiteral("Quillet Notes");

// The real program in a program directory of its own, with a private HOME.
struct Program {
    QTemporaryDir dir;
    QTemporaryDir home;
    QString display;
    QString scale;

    bool install() {
        const QString source = qEnvironmentVariable("QUILLET_EXECUTABLE");
        return !source.isEmpty() && QFile::copy(source, executable());
    }
    QString executable() const { return dir.path() + QStringLiteral("/quillet-notes"); }

    void start(QProcess &process) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        if (!scale.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(executable(), {});
    }

    QByteArray file(const QString &name) const {
        QFile f(dir.path() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool put(const QString &name, const QByteArray &bytes) const {
        QFile f(dir.path() + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
};

struct Running {
    QProcess process;
    ~Running() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

QString describe(const QRect &r) {
    return QStringLiteral("outer %1,%2 %3 x %4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

QStringList desktopsToRun() {
    // The heavier desktops run from tests/run-desktops.sh, which names them.
    const QString chosen = qEnvironmentVariable("QUILLET_DESKTOPS");
    if (!chosen.isEmpty())
        return chosen.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {QStringLiteral("none"),     QStringLiteral("openbox"), QStringLiteral("xfwm4"),
            QStringLiteral("metacity"), QStringLiteral("fluxbox"), QStringLiteral("icewm"),
            QStringLiteral("mutter"),   QStringLiteral("kwin_x11")};
}

// Points of the client area at 96 dpi: on the tab "Inicio", on "Ajustes".
const QPoint InicioTab(40, 14);
const QPoint AjustesTab(125, 14);
// The same on every desktop, measured without a window manager.
// The editor's scroll bar and frame at the right, its frame below; the
// indicator 21 px and 4 px inside the editor's edges, counted from its last
// pixel. Scaled by 1.25, the indicator's allowances are the screen's pixels.
const QPoint EditorOffset(17, 3);
const QPoint IndicatorOffset(23, 6);
const QPoint ScaledEditorOffset(21, 4);
const QPoint ScaledIndicatorOffset(23, 6);

// Whether the window stays in one place, viewable, for a moment (within a
// few seconds).
bool standsStill(X11Session &x, unsigned long window) {
    constexpr int StillMs = 300;
    QElapsedTimer still;
    QRect last;
    return QTest::qWaitFor(
        [&] {
            const QRect now = x.isViewable(window) ? x.geometry(window) : QRect();
            if (now != last || now.isNull()) {
                last = now;
                still.start();
            }
            return still.elapsed() >= StillMs;
        },
        5000);
}

} // namespace

class TestDesktops : public QObject {
    Q_OBJECT
private slots:
    void slidesOnEveryDesktop_data();
    void slidesOnEveryDesktop();
    void ownsUpWhereTheDesktopPlacesWindows();
    void docksOnTheRightHandMonitor_data();
    void docksOnTheRightHandMonitor();
};

void TestDesktops::slidesOnEveryDesktop_data() {
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<QString>("dpi");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QMargins>("panels");
    // What a user measures on the screen, in the screen's pixels.
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("sliver");
    QTest::addColumn<QSize>("storedOuter");
    // Scaled by a fraction, Qt's pixels fall between the screen's, and a
    // docked edge may miss by one.
    QTest::addColumn<int>("slack");
    // How much larger than at 96 dpi the window's contents are drawn.
    QTest::addColumn<qreal>("scaled");
    // Where the editor's yellow ends and the save indicator's lower right
    // corner stands, from the client area's lower right corner.
    QTest::addColumn<QPoint>("editorOffset");
    QTest::addColumn<QPoint>("indicatorOffset");
    for (const QString &wm : desktopsToRun())
        QTest::newRow(qPrintable(wm))
            << wm << QString() << QString() << QMargins() << QSize(617, 564) << 13
            << QSize(600, 533) << 0 << 1.0 << EditorOffset << IndicatorOffset;
    // Scaled by 1.25 (from Xft.dpi or by hand) the window is 1.25 times as
    // large, but the sliver of the button and 4 px, and the 32 px above the
    // top, are the screen's pixels.
    QTest::newRow("openbox-120dpi")
        << QStringLiteral("openbox") << QStringLiteral("120") << QString() << QMargins()
        << QSize(771, 705) << 15 << QSize(750, 666) << 1 << 1.25 << ScaledEditorOffset
        << ScaledIndicatorOffset;
    QTest::newRow("openbox-scale-1.25")
        << QStringLiteral("openbox") << QString() << QStringLiteral("1.25") << QMargins()
        << QSize(771, 705) << 15 << QSize(750, 666) << 1 << 1.25 << ScaledEditorOffset
        << ScaledIndicatorOffset;
    // A top bar and a panel on the right: the window docks in what they
    // leave free.
    QTest::newRow("openbox-panels")
        << QStringLiteral("openbox") << QString() << QString() << QMargins(0, 32, 40, 0)
        << QSize(617, 564) << 13 << QSize(600, 533) << 0 << 1.0 << EditorOffset << IndicatorOffset;
}

void TestDesktops::slidesOnEveryDesktop() {
    QFETCH(QString, windowManager);
    QFETCH(QString, dpi);
    QFETCH(QString, scale);
    QFETCH(QMargins, panels);
    QFETCH(QSize, client);
    QFETCH(int, sliver);
    QFETCH(QSize, storedOuter);
    QFETCH(int, slack);
    QFETCH(qreal, scaled);
    QFETCH(QPoint, editorOffset);
    QFETCH(QPoint, indicatorOffset);

    X11Session x;
    QVERIFY2(x.start(QStringLiteral("1920x1080x24")), qPrintable(x.errorString()));
    if (!dpi.isEmpty())
        x.setResource(QStringLiteral("Xft.dpi:\t") + dpi);
    const bool managed = windowManager != QLatin1String("none");
    if (managed && !x.startWindowManager(windowManager)) {
        if (x.errorString().endsWith(QLatin1String("is not installed")))
            QSKIP(qPrintable(x.errorString()));
        QFAIL(qPrintable(x.errorString()));
    }
    if (!panels.isNull())
        QVERIFY2(x.addPanel(panels.top(), panels.right()), qPrintable(x.errorString()));
    unsigned long window = 0;
    const int right = 1920 - panels.right();
    const int top = panels.top();
    // The top exactly 32 px above the work area; the sliver's left may miss
    // by the slack.
    const auto collapsed = [&] {
        const QPoint at = x.geometry(window).topLeft();
        return qAbs(at.x() - (right - sliver)) <= slack && at.y() == top - 32;
    };
    const auto docked = [&] {
        const QRect outer = x.outerGeometry(window);
        return qAbs(outer.right() + 1 - right) <= slack && qAbs(outer.top() - top) <= slack;
    };

    Program program;
    program.display = x.displayName();
    program.scale = scale;
    QVERIFY(program.install());

    // A new window: the design client area, whatever the frame, docked.
    auto first = std::make_unique<Running>();
    program.start(first->process);
    window = x.waitForWindow(Title, 20000);
    QVERIFY2(window != 0, first->process.readAllStandardError().constData());
    QTRY_VERIFY2_WITH_TIMEOUT(docked(), qPrintable(describe(x.outerGeometry(window))), PlacedMs);
    QCOMPARE(x.geometry(window).size(), client);

    // Inside, whatever the frame: the editor's yellow ends, and the save
    // indicator stands, at the same distance from the client area's lower
    // right corner as on every other desktop, whole inside the client area.
    QVERIFY(standsStill(x, window));
    constexpr unsigned int Yellow = 0xffff80;
    const QRect inside(QPoint(0, 0), client);
    const QRect yellow = x.boundsOf(window, [](unsigned int rgb) { return rgb == Yellow; });
    const int near = qRound(40 * scaled);
    const QRect indicator = x.boundsOf(
        window, [](unsigned int rgb) { return rgb != Yellow; },
        QRect(yellow.bottomRight() - QPoint(near, near), yellow.bottomRight()));
    const QPoint corner = inside.bottomRight();
    const QString where = QStringLiteral("editor to %1,%2, indicator %3,%4 %5 x %6 in %7 x %8")
                              .arg(yellow.right())
                              .arg(yellow.bottom())
                              .arg(indicator.x())
                              .arg(indicator.y())
                              .arg(indicator.width())
                              .arg(indicator.height())
                              .arg(client.width())
                              .arg(client.height());
    QVERIFY2(inside.contains(yellow) && inside.contains(indicator), qPrintable(where));
    const auto near1 = [](const QPoint &a, const QPoint &b) {
        return qAbs(a.x() - b.x()) <= 1 && qAbs(a.y() - b.y()) <= 1;
    };
    QVERIFY2(near1(corner - yellow.bottomRight(), editorOffset), qPrintable(where));
    QVERIFY2(near1(corner - indicator.bottomRight(), indicatorOffset), qPrintable(where));
    QVERIFY2(qAbs(indicator.width() - qRound(14 * scaled)) <= 1 &&
                 qAbs(indicator.height() - qRound(14 * scaled)) <= 1,
             qPrintable(where));

    // A click on a note's tab, and the letters typed next are in that note.
    const auto clickAt = [&](int clientX, int clientY) {
        return standsStill(x, window) &&
               x.click(x.geometry(window).topLeft() +
                       QPoint(qRound(clientX * scaled), qRound(clientY * scaled)));
    };
    const QString typed = QStringLiteral("leche, pan, huevos");
    QVERIFY(clickAt(InicioTab.x(), InicioTab.y()));
    QTRY_VERIFY_WITH_TIMEOUT(x.keysReach(window), 5000);
    QVERIFY(x.type(typed));
    // On "Ajustes" the keys go to the new note's name, and Enter there
    // creates the note; Enter in the list asks before deleting.
    QVERIFY(clickAt(AjustesTab.x(), AjustesTab.y()));
    QTRY_VERIFY_WITH_TIMEOUT(x.keysReach(window), 5000);
    QVERIFY(x.type(QStringLiteral("compra")));
    QVERIFY(x.keys({QStringLiteral("Return"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                    QStringLiteral("Down"), QStringLiteral("Return")}));
    const unsigned long confirm = x.waitForWindow(QStringLiteral("Confirme borrado"), 10000);
    QVERIFY(confirm != 0);
    QVERIFY(x.requestClose(confirm));
    QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(confirm), 5000);

    // Back on the note, slid out and in with the mouse.
    QVERIFY(clickAt(InicioTab.x(), InicioTab.y()));
    const QString moreTyped = QStringLiteral(" y fruta");

    // Collapsed: the button and 4 px at the edge, the caption above the top.
    const QMargins frame = x.frameExtents(window);
    // Each click a little lower: xdotool waits for the pointer to move.
    int clickY = 80;
    const auto clickButton = [&] {
        // A user's click comes a moment after the window appeared where it
        // stands: mutter, when loaded, drops one that comes within a few
        // milliseconds of mapping the window, and a second one gets through.
        if (!standsStill(x, window))
            return false;
        clickY += 20;
        return x.click(x.geometry(window).topLeft() + QPoint(4, clickY));
    };
    QVERIFY(clickButton());
    QTRY_VERIFY2_WITH_TIMEOUT(collapsed(), qPrintable(describe(x.geometry(window))), PlacedMs);

    // Expanded: docked exactly again, decorated as before, and the keys
    // typed next go on in the note, where they were left.
    QVERIFY(clickButton());
    QTRY_VERIFY2_WITH_TIMEOUT(docked(), qPrintable(describe(x.outerGeometry(window))), PlacedMs);
    QCOMPARE(x.frameExtents(window), frame);
    QCOMPARE(x.geometry(window).size(), client);
    QTRY_VERIFY_WITH_TIMEOUT(x.keysReach(window), 5000);
    QVERIFY(x.type(moreTyped));

    if (managed) {
        // Minimised, shaded or maximised from the window manager: a second
        // start brings it back, docked at its own size.
        const QString minimise = QStringLiteral("minimise");
        for (const QString &way : {minimise, QStringLiteral("_NET_WM_STATE_SHADED"),
                                   QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")}) {
            if (way == minimise) {
                QVERIFY(x.run(QStringLiteral("xdotool"),
                              {QStringLiteral("windowminimize"), QString::number(window)}));
            } else {
                QVERIFY(x.addWindowState(window, way));
            }
            // Some do not minimise or shade a utility window (mutter does
            // not minimise it); the rest of the check still shows that the second
            // start leaves it docked. A loaded window manager may take a
            // while: a second start before it has acted would have nothing to
            // bring back.
            const bool taken = QTest::qWaitFor(
                [&] {
                    return way == minimise ? !x.isViewable(window) : x.hasWindowState(window, way);
                },
                2000);
            // A user starts it again once the window manager is done.
            if (taken && way.contains(QLatin1String("MAXIMIZED")))
                QVERIFY(standsStill(x, window));
            Running second;
            program.start(second.process);
            const unsigned long message = x.waitForWindow(Title, 20000, window);
            QVERIFY2(message != 0, qPrintable(way));
            QTRY_VERIFY_WITH_TIMEOUT(x.isViewable(window), 5000);
            QTRY_VERIFY2_WITH_TIMEOUT(
                docked() && x.geometry(window).size() == client && !x.hasWindowState(window, way),
                qPrintable(way + QLatin1Char(' ') + describe(x.outerGeometry(window))), 5000);
            QVERIFY(x.requestClose(message));
            QVERIFY(second.process.waitForFinished(10000));
        }
    }

    QVERIFY(x.requestClose(window));
    QVERIFY(first->process.waitForFinished(10000));
    first.reset();
    QCOMPARE(program.file(QStringLiteral("notes")), (typed + moreTyped).toUtf8() + "\r\n");
    QVERIFY(QFile::exists(program.dir.path() + QStringLiteral("/compra.txt")));

    // A stored size, collapsed: it starts as a sliver and expands to
    // exactly that outer size, docked.
    QVERIFY(program.put(QStringLiteral("notes.ini"), " 9000  8000  1 \r\n"));
    Running restarted;
    program.start(restarted.process);
    window = x.waitForWindow(Title, 20000);
    QVERIFY(window != 0);
    QTRY_VERIFY2_WITH_TIMEOUT(collapsed(), qPrintable(describe(x.geometry(window))), PlacedMs);
    QVERIFY(clickButton());
    QTRY_VERIFY2_WITH_TIMEOUT(docked(), qPrintable(describe(x.outerGeometry(window))), PlacedMs);
    // A loaded window manager may still be busy with the size once the
    // window stands docked.
    const auto storedSize = [&] {
        const QSize outer = x.outerGeometry(window).size();
        return qAbs(outer.width() - storedOuter.width()) <= 1 &&
               qAbs(outer.height() - storedOuter.height()) <= 1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(storedSize(), qPrintable(describe(x.outerGeometry(window))), 5000);
    QVERIFY(x.requestClose(window));
    QVERIFY(restarted.process.waitForFinished(10000));

    // Restart after restart, the size does not drift.
    const QByteArray stored = program.file(QStringLiteral("notes.ini"));
    QVERIFY(stored.endsWith(" 0 \r\n"));
    for (int i = 0; i < 5; ++i) {
        Running again;
        program.start(again.process);
        window = x.waitForWindow(Title, 20000);
        QVERIFY(window != 0);
        QTRY_VERIFY2_WITH_TIMEOUT(docked(), qPrintable(describe(x.outerGeometry(window))),
                                  PlacedMs);
        QVERIFY(x.requestClose(window));
        QVERIFY(again.process.waitForFinished(10000));
        QCOMPARE(program.file(QStringLiteral("notes.ini")), stored);
    }
}

void TestDesktops::ownsUpWhereTheDesktopPlacesWindows() {
    // weston places X windows by itself and tells them no move; a window
    // manager of the test's own does the same.
    X11Session x;
    QVERIFY2(x.start(QStringLiteral("1920x1080x24")), qPrintable(x.errorString()));
    QVERIFY2(x.startSelfPlacingWindowManager(), qPrintable(x.errorString()));
    Program program;
    program.display = x.displayName();
    QVERIFY(program.install());
    Running running;
    program.start(running.process);
    const unsigned long window = x.waitForWindow(Title, 20000);
    QVERIFY2(window != 0, running.process.readAllStandardError().constData());
    const QPoint placed(40, 60);
    QCOMPARE(x.geometry(window).topLeft(), placed);

    // The window does not pretend it docked: it says so, in the message bar
    // over its editor (the bar's edge colour), and opens no window for it.
    QTRY_VERIFY_WITH_TIMEOUT(x.showsLine(window, 0x3DAEE9, 100), 10000);
    QCOMPARE(x.waitForWindow(Title, 0, window), 0ul);

    // A click on the collapse button slides nothing: the window comes back
    // an ordinary one where the desktop keeps it, with no second message.
    QVERIFY(standsStill(x, window));
    QVERIFY(x.click(x.geometry(window).topLeft() + QPoint(4, 100)));
    QTRY_VERIFY_WITH_TIMEOUT(
        x.isViewable(window) && x.hasWindowType(window, QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")),
        5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        x.isViewable(window) &&
            !x.hasWindowType(window, QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")),
        10000);
    QCOMPARE(x.geometry(window).topLeft(), placed);
    QVERIFY(!QTest::qWaitFor([&] { return x.waitForWindow(Title, 0, window) != 0; }, 1500));

    // Nor does the settings file claim a collapse.
    QVERIFY(x.requestClose(window));
    QVERIFY(running.process.waitForFinished(10000));
    QVERIFY2(program.file(QStringLiteral("notes.ini")).endsWith(" 0 \r\n"),
             program.file(QStringLiteral("notes.ini")).constData());
}

void TestDesktops::docksOnTheRightHandMonitor_data() {
    QTest::addColumn<QList<QSize>>("monitors"); // from the left; the first is the primary
    QTest::addColumn<X11Session::MonitorServer>("server");
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<int>("topBar"); // a panel along the desktop's top edge, in px
    using Server = X11Session::MonitorServer;
    const QList<QSize> smallerRight{QSize(1920, 1080), QSize(1280, 1024)};
    const QList<QSize> largerRight{QSize(1280, 1024), QSize(1920, 1080)};
    // A laptop with a screen beside it, each way round, in Xephyr, whose
    // monitors only Xinerama tells (openbox reads those).
    QTest::newRow("smaller-screen-right-of-the-primary")
        << smallerRight << Server::NestedXinerama << QString() << 0;
    QTest::newRow("larger-screen-right-of-the-primary")
        << largerRight << Server::NestedXinerama << QString() << 0;
    QTest::newRow("openbox-larger-screen-right-of-the-primary")
        << largerRight << Server::NestedXinerama << QStringLiteral("openbox") << 0;
    QTest::newRow("openbox-smaller-screen-right-of-the-primary")
        << smallerRight << Server::NestedXinerama << QStringLiteral("openbox") << 0;
    // Two RandR outputs, as a graphics card shows two monitors to every
    // window manager, under a top bar: xfwm4 and kwin_x11 read monitors from
    // RandR alone, and keep a window inside the ones they know.
    for (const char *wm : {"openbox", "xfwm4", "kwin_x11", "metacity"}) {
        const QString name = QString::fromLatin1(wm);
        QTest::newRow(qPrintable(name + QStringLiteral("-outputs-smaller-screen-right")))
            << smallerRight << Server::RandrOutputs << name << 32;
        QTest::newRow(qPrintable(name + QStringLiteral("-outputs-larger-screen-right")))
            << largerRight << Server::RandrOutputs << name << 32;
    }
}

void TestDesktops::docksOnTheRightHandMonitor() {
    QFETCH(QList<QSize>, monitors);
    QFETCH(X11Session::MonitorServer, server);
    QFETCH(QString, windowManager);
    QFETCH(int, topBar);
    X11Session x;
    if (!x.startMonitors(monitors, server)) {
        if (x.errorString().endsWith(QLatin1String("is not installed")))
            QSKIP(qPrintable(x.errorString()));
        QFAIL(qPrintable(x.errorString()));
    }
    if (!windowManager.isEmpty() && !x.startWindowManager(windowManager)) {
        if (x.errorString().endsWith(QLatin1String("is not installed")))
            QSKIP(qPrintable(x.errorString()));
        QFAIL(qPrintable(x.errorString()));
    }
    if (topBar > 0)
        QVERIFY2(x.addPanel(topBar, 0), qPrintable(x.errorString()));
    int right = 0;
    for (const QSize &monitor : monitors)
        right += monitor.width();
    const int rightMonitorLeft = right - monitors.last().width();

    Program program;
    program.display = x.displayName();
    QVERIFY(program.install());
    unsigned long window = 0;
    const auto docked = [&] {
        const QRect outer = x.outerGeometry(window);
        return outer.right() + 1 == right && outer.top() == topBar &&
               outer.left() >= rightMonitorLeft;
    };
    const auto collapsedAtTheEdge = [&] {
        return x.geometry(window).topLeft() == QPoint(right - 13, topBar - 32);
    };

    // Docked at the top-right corner of the monitor on the right, whole on
    // it. Xephyr's pointer does not follow xdotool reliably across its
    // monitors, so there the dock states come from the settings file and
    // from a second start rather than from clicks.
    {
        Running first;
        program.start(first.process);
        window = x.waitForWindow(Title, 20000);
        QVERIFY2(window != 0, first.process.readAllStandardError().constData());
        QTRY_VERIFY2_WITH_TIMEOUT(docked(), qPrintable(describe(x.outerGeometry(window))),
                                  PlacedMs);
        QVERIFY(standsStill(x, window));
        if (server == X11Session::MonitorServer::RandrOutputs) {
            // Out to the sliver and back with the mouse; each click a
            // little lower, since xdotool waits for the pointer to move.
            int clickY = 80;
            const auto clickButton = [&] {
                clickY += 20;
                return standsStill(x, window) &&
                       x.click(x.geometry(window).topLeft() + QPoint(4, clickY));
            };
            QVERIFY(clickButton());
            QTRY_VERIFY2_WITH_TIMEOUT(collapsedAtTheEdge(),
                                      qPrintable(describe(x.geometry(window))), PlacedMs);
            QVERIFY(clickButton());
            QTRY_VERIFY2_WITH_TIMEOUT(docked(), qPrintable(describe(x.outerGeometry(window))),
                                      PlacedMs);
            QVERIFY(standsStill(x, window));
        }
        QVERIFY(x.requestClose(window));
        QVERIFY(first.process.waitForFinished(10000));
    }

    // Collapsed: the sliver at the desktop's right edge, nothing of the
    // window on the monitor at the left.
    QVERIFY(program.put(QStringLiteral("notes.ini"), " 9375  8850  1 \r\n"));
    Running collapsed;
    program.start(collapsed.process);
    window = x.waitForWindow(Title, 20000);
    QVERIFY(window != 0);
    QTRY_VERIFY2_WITH_TIMEOUT(collapsedAtTheEdge(), qPrintable(describe(x.geometry(window))), 5000);

    // Expanded by a second start: docked there again.
    Running second;
    program.start(second.process);
    const unsigned long message = x.waitForWindow(Title, 20000, window);
    QVERIFY(message != 0);
    QTRY_VERIFY2_WITH_TIMEOUT(x.isViewable(window) && docked(),
                              qPrintable(describe(x.outerGeometry(window))), 5000);
    QVERIFY(x.requestClose(message));
    QVERIFY(second.process.waitForFinished(10000));
    QVERIFY(x.requestClose(window));
    QVERIFY(collapsed.process.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestDesktops)
#include "tst_desktops.moc"
