// The note always at hand, with the real program: the command a desktop binds
// to a key, the keyboard given to the window when the user asks for it and
// kept away from it at login, and the note left shown again at the next
// start.
#include "e2eprogram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// On the 1280 x 800 screen: docked, the window with its frame in the top
// right corner; collapsed, a sliver of 13 px at the right edge.
bool docked(X11Session &x, unsigned long window) {
    const QRect outer = x.outerGeometry(window);
    return x.isViewable(window) && outer.right() + 1 == 1280 && outer.top() == 0;
}

bool collapsed(X11Session &x, unsigned long window) {
    return x.isViewable(window) && x.geometry(window).left() == 1280 - 13;
}

// Every file of the program directory, with its bytes.
QMap<QString, QByteArray> snapshot(const InstalledProgram &program) {
    QMap<QString, QByteArray> files;
    const QDir dir(program.dir.path());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, program.file(name));
    return files;
}

// 200 lines of a long note, "línea 001" to "línea 200".
QByteArray longNote() {
    QByteArray text;
    for (int i = 1; i <= 200; ++i)
        text += "l\xc3\xadnea " + QByteArray::number(i).rightJustified(3, '0') + "\r\n";
    return text;
}

// The lines of a note file that differ from the long note's.
QList<QByteArray> changedLines(const QByteArray &file) {
    const QList<QByteArray> lines = file.split('\n');
    const QList<QByteArray> original = longNote().split('\n');
    QList<QByteArray> changed;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i >= original.size() || lines[i] != original[i])
            changed.append(lines[i].trimmed());
    }
    return changed;
}

} // namespace

class TestEndToEndAtHand : public QObject {
    Q_OBJECT
private slots:
    void toggleSlidesOutThenInWithTheKeyboard_data();
    void toggleSlidesOutThenInWithTheKeyboard();
    void showBringsAMinimisedWindowBack();
    void showStartsTheProgramDockedWhenNoneRuns();
    void helpAndVersionLeaveTheRunningProgramAlone_data();
    void helpAndVersionLeaveTheRunningProgramAlone();
    void unknownOptionIsRefused();
    void autostartLeavesTheKeyboardAlone();
    void noteLeftComesBack_data();
    void noteLeftComesBack();
};

void TestEndToEndAtHand::toggleSlidesOutThenInWithTheKeyboard_data() {
    QTest::addColumn<QString>("windowManager");
    QTest::newRow("openbox") << QStringLiteral("openbox");
    // GNOME's, which keeps the keyboard from a window whose request is
    // older than the user's last action elsewhere.
    QTest::newRow("mutter") << QStringLiteral("mutter");
}

void TestEndToEndAtHand::toggleSlidesOutThenInWithTheKeyboard() {
    QFETCH(QString, windowManager);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    if (!x.startWindowManager(windowManager)) {
        if (x.errorString().endsWith(QLatin1String("is not installed")))
            QSKIP(qPrintable(x.errorString()));
        QFAIL(qPrintable(x.errorString()));
    }
    InstalledProgram program;
    const unsigned long window = launch(x, program);
    QVERIFY2(window != 0, program.process.readAllStandardError().constData());
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window), 10000);
    // Started from a terminal, the window has the keyboard.
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);
    const auto toggle = [&] {
        const InstalledProgram::Run run =
            program.run(x.displayName(), {QStringLiteral("--toggle")});
        // It answers at once and says nothing.
        return run.exitCode == 0 && run.out.isEmpty() && run.err.isEmpty();
    };

    // The user works in another window, in front of the notes.
    const unsigned long other = x.openWindow(QStringLiteral("otra"));
    QVERIFY(other != 0);
    QVERIFY(x.focusWindow(other));

    // The key brings the notes to the keyboard rather than sliding them
    // away unseen.
    QVERIFY(toggle());
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);
    QVERIFY(docked(x, window));
    QVERIFY(x.type(QStringLiteral("hola")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("hola\r\n"), 10000);

    // Pressed again: out, and the keyboard back where it was.
    QVERIFY(toggle());
    QTRY_VERIFY_WITH_TIMEOUT(collapsed(x, window), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), other, 10000);

    // And again: in, docked, with the keyboard in the note.
    QVERIFY(toggle());
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);
    QVERIFY(x.type(QStringLiteral(" y")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("hola y\r\n"),
                              10000);
    QVERIFY(program.process.state() == QProcess::Running);
}

void TestEndToEndAtHand::showBringsAMinimisedWindowBack() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    QVERIFY2(x.startWindowManager(), qPrintable(x.errorString()));
    InstalledProgram program;
    QVERIFY(program.put(QStringLiteral("notes"), "inicio\r\n"));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window), 10000);
    const QSize size = x.geometry(window).size();
    QVERIFY(x.run(QStringLiteral("xdotool"),
                  {QStringLiteral("windowminimize"), QString::number(window)}));
    QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(window), 10000);

    const InstalledProgram::Run show = program.run(x.displayName(), {QStringLiteral("--show")});
    QCOMPARE(show.exitCode, 0);
    QCOMPARE(show.out + show.err, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window) && x.geometry(window).size() == size, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);

    // From a launcher that announced the start: the running window tells it
    // that the start is complete, so its busy pointer ends at once.
    x.watchStartups();
    QProcessEnvironment launched;
    launched.insert(QStringLiteral("DESKTOP_STARTUP_ID"),
                    QStringLiteral("lanzador/Quillet Notes/1-0-host_TIME10"));
    QCOMPARE(program.run(x.displayName(), {QStringLiteral("--show")}, launched).exitCode, 0);
    QCOMPARE(x.startupMessage(10000),
             QByteArray("remove: ID=\"lanzador/Quillet Notes/1-0-host_TIME10\""));
    QVERIFY(docked(x, window));
    QVERIFY(x.type(QStringLiteral("X")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("Xinicio\r\n"),
                              10000);
}

void TestEndToEndAtHand::showStartsTheProgramDockedWhenNoneRuns() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    QVERIFY2(x.startWindowManager(), qPrintable(x.errorString()));
    const unsigned long other = x.openWindow(QStringLiteral("otra"));
    QVERIFY(other != 0);
    QVERIFY(x.focusWindow(other));
    InstalledProgram program;
    QVERIFY(program.install());
    QVERIFY(program.put(QStringLiteral("notes"), "inicio\r\n"));
    // Left collapsed last time: asked for, it comes in all the same.
    QVERIFY(program.put(QStringLiteral("notes.ini"), " 9375  8850  1 \r\n"));
    program.start(x.displayName(), {QStringLiteral("--show")});
    QVERIFY(program.process.waitForStarted(5000));
    const unsigned long window = x.waitForWindow(Title, 20000);
    QVERIFY2(window != 0, program.process.readAllStandardError().constData());
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);
    QVERIFY(x.type(QStringLiteral("X")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("Xinicio\r\n"),
                              10000);
    QVERIFY(program.file(QStringLiteral("notes.ini")).startsWith(" 9375  8850  0 \r\n"));
    // It is the program now: the next --show finds it.
    QCOMPARE(program.run(x.displayName(), {QStringLiteral("--show")}).exitCode, 0);
    QCOMPARE(program.process.state(), QProcess::Running);
}

void TestEndToEndAtHand::helpAndVersionLeaveTheRunningProgramAlone_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("begins");
    QTest::newRow("help") << QStringLiteral("--help") << QByteArray("Uso: quillet-notes ");
    QTest::newRow("version") << QStringLiteral("--version") << QByteArray("quillet-notes 0.");
}

void TestEndToEndAtHand::helpAndVersionLeaveTheRunningProgramAlone() {
    QFETCH(QString, option);
    QFETCH(QByteArray, begins);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    InstalledProgram program;
    QVERIFY(program.put(QStringLiteral("notes"), "inicio\r\n"));
    QVERIFY(program.put(QStringLiteral("notes.ini"), " 9375  8850  0 \r\n"));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window), 10000);
    const QRect where = x.frameGeometry(window);
    const QMap<QString, QByteArray> before = snapshot(program);

    // From the desktop's terminal, and from a text console with no display.
    for (const QString &display : {x.displayName(), QString()}) {
        const InstalledProgram::Run asked = program.run(display, {option});
        QCOMPARE(asked.exitCode, 0);
        QVERIFY2(asked.out.startsWith(begins), asked.out.constData());
        QCOMPARE(asked.err, QByteArray());
    }
    QCOMPARE(snapshot(program), before);
    QVERIFY(x.isViewable(window));
    QCOMPARE(x.frameGeometry(window), where);
    QCOMPARE(program.process.state(), QProcess::Running);
}

void TestEndToEndAtHand::unknownOptionIsRefused() {
    InstalledProgram program;
    QVERIFY(program.install());
    const InstalledProgram::Run refused = program.run(QString(), {QStringLiteral("--nada")});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.out, QByteArray());
    QVERIFY2(refused.err.startsWith(
                 "quillet-notes: opci\xc3\xb3n no v\xc3\xa1lida: \xc2\xab--nada\xc2\xbb\n"),
             refused.err.constData());
    QVERIFY(refused.err.contains("\nUso: quillet-notes "));
    // Refused before anything else: not even the lock was made.
    QCOMPARE(
        QDir(program.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("quillet-notes")});
}

void TestEndToEndAtHand::autostartLeavesTheKeyboardAlone() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    QVERIFY2(x.startWindowManager(), qPrintable(x.errorString()));
    // The user is already typing elsewhere when the session starts the
    // program.
    const unsigned long other = x.openWindow(QStringLiteral("otra"));
    QVERIFY(other != 0);
    QVERIFY(x.focusWindow(other));
    InstalledProgram program;
    QVERIFY(program.install());
    program.start(x.displayName(), {QStringLiteral("--autostart")});
    QVERIFY(program.process.waitForStarted(5000));
    const unsigned long window = x.waitForWindow(Title, 20000);
    QVERIFY2(window != 0, program.process.readAllStandardError().constData());
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window), 10000);
    QVERIFY(!QTest::qWaitFor([&] { return x.inputFocus() != other; }, 1000));

    // A second start of the session's finds it running and says nothing.
    const InstalledProgram::Run again =
        program.run(x.displayName(), {QStringLiteral("--autostart")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(x.waitForWindow(Title, 500, window), 0UL);
    QCOMPARE(x.inputFocus(), other);

    // The user's own request takes the keyboard.
    QCOMPARE(program.run(x.displayName(), {QStringLiteral("--show")}).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);
}

void TestEndToEndAtHand::noteLeftComesBack_data() {
    QTest::addColumn<bool>("deletedMeanwhile");
    QTest::newRow("note-still-there") << false;
    QTest::newRow("note-deleted-outside-meanwhile") << true;
}

void TestEndToEndAtHand::noteLeftComesBack() {
    QFETCH(bool, deletedMeanwhile);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    InstalledProgram program;
    QVERIFY(program.put(QStringLiteral("notes"), "inicio\r\n"));
    QVERIFY(program.put(QStringLiteral("larga.txt"), longNote()));
    unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);

    // To "larga", to its end, two pages up: the lines shown are in the
    // middle of the note.
    QVERIFY(x.keys({QStringLiteral("ctrl+Tab"), QStringLiteral("ctrl+Tab"),
                    QStringLiteral("ctrl+End"), QStringLiteral("Prior"), QStringLiteral("Prior")}));
    // A click in the editor lands on the line shown there (past its end);
    // the cursor then goes two lines up, into the middle of that line.
    const QPoint inTheEditor = x.geometry(window).topLeft() + QPoint(200, 200);
    QVERIFY(x.click(inTheEditor));
    QVERIFY(x.type(QStringLiteral("W1")));
    QVERIFY(x.keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Home"),
                    QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right")}));
    QVERIFY(x.type(QStringLiteral("Y")));
    QVERIFY(x.requestClose(window));
    QVERIFY(program.process.waitForFinished(10000));
    const QList<QByteArray> typed = changedLines(program.file(QStringLiteral("larga.txt")));
    QCOMPARE(typed.size(), 2);
    QVERIFY2(typed[0].startsWith("l\xc3\xadnY") && typed[1].endsWith("W1"),
             typed.join(" | ").constData());
    // Nowhere near the start of the note.
    QVERIFY2(typed[1].mid(7, 3).toInt() > 50, typed[1].constData());
    QVERIFY(program.file(QStringLiteral("notes.ini")).contains("\r\nnota larga.txt "));
    if (deletedMeanwhile)
        QVERIFY(QFile::remove(program.path(QStringLiteral("larga.txt"))));

    program.start(x.displayName());
    window = x.waitForWindow(Title, 20000);
    QVERIFY(window != 0);
    QTRY_VERIFY_WITH_TIMEOUT(docked(x, window), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);
    // Typing goes on where the cursor was.
    QVERIFY(x.type(QStringLiteral("Z")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    if (deletedMeanwhile) {
        // "Inicio", at its start.
        QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("Zinicio\r\n"),
                                  10000);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(program.file(QStringLiteral("larga.txt")).contains("l\xc3\xadnYZ"),
                             10000);
    // The same lines are shown: the same click lands on the same line. (A
    // pixel aside: xdotool waits for the pointer to move.)
    QVERIFY(x.click(inTheEditor + QPoint(1, 0)));
    QVERIFY(x.type(QStringLiteral("W2")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_VERIFY_WITH_TIMEOUT(program.file(QStringLiteral("larga.txt")).contains("W1W2\r\n"), 10000);
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("inicio\r\n"));
}

QTEST_GUILESS_MAIN(TestEndToEndAtHand)
#include "tst_e2e_athand.moc"
