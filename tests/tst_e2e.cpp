#include "e2eprogram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <sys/mount.h>

namespace {

struct Program : InstalledProgram {
    // The program folder's own state folder, inside the user's: the only
    // one there, whatever its name.
    static QString stateOf(const QString &userState) {
        const QDir state(userState + QStringLiteral("/quillet-notes"));
        const QStringList own = state.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return own.size() == 1 ? state.filePath(own[0]) : QString();
    }

    // The rescue copies the session's end made, by file name.
    QMap<QString, QByteArray> rescued() const {
        QMap<QString, QByteArray> copies;
        const QDir state(stateOf(home.path() + QStringLiteral("/.local/state")));
        for (const QString &name : state.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
            QFile f(state.filePath(name));
            copies.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
        }
        return copies;
    }

    // Sends the signal a logout, a closed terminal or Ctrl+C gives and waits
    // for the program to end.
    bool endWith(int signalNumber) {
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        return process.waitForFinished(10000);
    }
};

// Clicks into the editor of the window and types there.
bool typeInEditor(X11Session &x, unsigned long window, const QString &text) {
    return x.click(x.geometry(window).topLeft() + QPoint(200, 200)) && x.type(text);
}

// Keys still queued in the program when it ends were never typed. A window
// the program opens after them shows that it took every key before; Escape
// closes it again.
bool everyKeyTaken(X11Session &x) {
    if (!x.keys({QStringLiteral("ctrl+p")}))
        return false;
    const unsigned long dialog = x.waitForWindow(QStringLiteral("Ir a la nota"), 10000);
    if (dialog == 0 || !x.keys({QStringLiteral("Escape")}))
        return false;
    QDeadlineTimer deadline(10000);
    while (x.isViewable(dialog)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void closeBoxEndsTheProgram();
    void withoutDisplayExplainsInOneLine();
    void docksAndCollapsesOnScreen_data();
    void docksAndCollapsesOnScreen();
    void typedNoteIsOnDiskAfterTabSwitch();
    void terminationSavesWhatWasTyped_data();
    void terminationSavesWhatWasTyped();
    void pauseInTypingSavesBeforeAKill();
    void endOfTheDisplayKeepsWhatWasTyped();
    void terminationWithAnUnwritableFolderKeepsARescueCopy_data();
    void terminationWithAnUnwritableFolderKeepsARescueCopy();
    void terminationOnAFullDiskKeepsTheTextForTheNextStart();
    void stateFolderThatIsALinkIsRefused();
    void typesAsASpanishUserDoes();
    void misspeltWordsAreMarkedRed();
    void secondStartBringsTheFirstForward();
    void secondStartIsRefused_data();
    void secondStartIsRefused();
    void storedSizeOutOfRangeStaysOnScreen_data();
    void storedSizeOutOfRangeStaysOnScreen();
    void smallerScreenDocksAgain();
    void keysMoveFindAndSave();
    void typingGoesOnWhereTheNoteWasLeft();
    void conflictNoticeWhileTypingTakesNoKey();
};

void TestEndToEnd::closeBoxEndsTheProgram() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    QVERIFY(program.install());
    program.start(x.displayName());
    QVERIFY(program.process.waitForStarted(5000));

    const unsigned long window = x.waitForWindow(Title, 20000);
    QVERIFY2(window != 0, program.process.readAllStandardError().constData());
    QVERIFY(x.requestClose(window));
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    // Closing saved everything.
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("\r\n"));
    QVERIFY(program.file(QStringLiteral("notes.ini")).endsWith(" 0 \r\n"));
}

void TestEndToEnd::withoutDisplayExplainsInOneLine() {
    Program program;
    QVERIFY(program.install());
    program.start(QString());
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 1);
    const QByteArray said = program.process.readAllStandardError();
    QCOMPARE(said.count('\n'), 1);
    QVERIFY(said.startsWith("quillet-notes: "));
    QCOMPARE(
        QDir(program.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("quillet-notes")});
}

void TestEndToEnd::docksAndCollapsesOnScreen_data() {
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("bare-x-server") << false;
    QTest::newRow("openbox") << true;
}

void TestEndToEnd::docksAndCollapsesOnScreen() {
    QFETCH(bool, windowManager);
    X11Session x;
    QVERIFY2(x.start(QStringLiteral("1280x800x24")), qPrintable(x.errorString()));
    if (windowManager)
        QVERIFY2(x.startWindowManager(), qPrintable(x.errorString()));
    Program program;
    const unsigned long window = launch(x, program);
    QVERIFY2(window != 0, program.process.readAllStandardError().constData());

    // Docked: the outer rectangle meets the screen's top and right edges.
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1280, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).top(), 0, 5000);
    // The icon follows once the window is up, in every size for a panel.
    QTRY_VERIFY_WITH_TIMEOUT(x.iconSizes(window).contains(QSize(128, 128)), 5000);
    QVERIFY(x.iconSizes(window).contains(QSize(16, 16)));

    // Collapsed: the button and 4 px stay on screen, the top 32 px above it.
    const QRect client = x.geometry(window);
    QVERIFY(x.click(client.topLeft() + QPoint(4, 100)));
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).left(), 1280 - 9 - 4, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).top(), -32, 5000);

    const QRect collapsed = x.geometry(window);
    QVERIFY(x.click(collapsed.topLeft() + QPoint(4, 100)));
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1280, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).top(), 0, 5000);
}

void TestEndToEnd::typedNoteIsOnDiskAfterTabSwitch() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    const QRect client = x.geometry(window);
    // Into the editor, type, then the first tab and one to the right.
    QVERIFY(x.click(client.topLeft() + QPoint(200, 200)));
    QVERIFY(x.type(QStringLiteral("lista")));
    QVERIFY(x.click(client.topLeft() + QPoint(30, 12)));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("lista\r\n"), 5000);
    QVERIFY(x.keys({QStringLiteral("Right")}));
    QTRY_VERIFY_WITH_TIMEOUT(program.file(QStringLiteral("notes.ini")) != "<missing>", 5000);
    QVERIFY(x.requestClose(window));
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("lista\r\n"));
}

void TestEndToEnd::terminationSavesWhatWasTyped_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("inheritedBlocked");
    QTest::newRow("sigterm-of-a-logout") << int(SIGTERM) << false;
    QTest::newRow("sighup-of-a-closed-terminal") << int(SIGHUP) << false;
    QTest::newRow("sigint-of-ctrl-c") << int(SIGINT) << false;
    // A compositor's autostart started the program with them blocked and
    // ignored; the session's end must still reach the save.
    QTest::newRow("sigterm-inherited-blocked-and-ignored") << int(SIGTERM) << true;
}

void TestEndToEnd::terminationSavesWhatWasTyped() {
    QFETCH(int, signalNumber);
    QFETCH(bool, inheritedBlocked);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    if (inheritedBlocked) {
        program.process.setChildProcessModifier([] {
            sigset_t blocked;
            sigemptyset(&blocked);
            for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
                sigaddset(&blocked, number);
                ::signal(number, SIG_IGN);
            }
            ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        });
    }
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(typeInEditor(x, window, QStringLiteral("antes de salir")));
    QVERIFY(everyKeyTaken(x));
    QVERIFY(program.endWith(signalNumber));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("antes de salir\r\n"));
}

void TestEndToEnd::pauseInTypingSavesBeforeAKill() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(typeInEditor(x, window, QStringLiteral("sin pulsar nada")));
    // The user stops typing; no tab switch, no click, no close.
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")),
                              QByteArray("sin pulsar nada\r\n"), 10000);
    program.process.kill();
    QVERIFY(program.process.waitForFinished(5000));
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("sin pulsar nada\r\n"));
}

void TestEndToEnd::endOfTheDisplayKeepsWhatWasTyped() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(typeInEditor(x, window, QStringLiteral("hasta el final")));
    // Then at once, well inside the pause before the save after typing.
    QVERIFY(everyKeyTaken(x));
    x.killServer();
    QVERIFY(program.process.waitForFinished(10000));
    QVERIFY(program.process.readAllStandardError().contains("X11 connection broke"));
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("hasta el final\r\n"));
    // Qt ended it with exit(): its control socket is gone all the same.
    QCOMPARE(QDir(program.runtime.path())
                 .entryList({QStringLiteral("quillet-notes-*.socket")}, QDir::System),
             QStringList());
}

void TestEndToEnd::terminationWithAnUnwritableFolderKeepsARescueCopy_data() {
    QTest::addColumn<bool>("questionOpen");
    QTest::newRow("window-idle") << false;
    // The user closed the window, the save failed and the question waits
    // for an answer when the logout comes.
    QTest::newRow("close-question-waiting") << true;
}

void TestEndToEnd::terminationWithAnUnwritableFolderKeepsARescueCopy() {
    QFETCH(bool, questionOpen);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    QVERIFY(program.put(QStringLiteral("notes"), "primera línea\r\n"));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // Every file the program would write is now a directory, which no one
    // can write as a file, root included.
    const QDir dir(program.dir.path());
    for (const QString &name : {QStringLiteral("notes"), QStringLiteral("notes.ini")}) {
        QFile::remove(dir.filePath(name));
        QVERIFY(dir.mkdir(name));
    }
    const QRect client = x.geometry(window);
    QVERIFY(x.click(client.topLeft() + QPoint(200, 200)));
    QVERIFY(x.keys({QStringLiteral("ctrl+End")}));
    QVERIFY(x.type(QStringLiteral(" y segunda")));
    QVERIFY(everyKeyTaken(x));
    if (questionOpen) {
        QVERIFY(x.requestClose(window));
        // The question stands, waiting for an answer that never comes.
        QVERIFY(x.waitForWindow(Title, 10000, window) != 0);
    }
    QVERIFY(program.endWith(SIGTERM));
    QCOMPARE(program.process.exitCode(), 0);
    const QMap<QString, QByteArray> copies = program.rescued();
    QCOMPARE(copies.size(), 1);
    QVERIFY2(copies.firstKey().startsWith(QStringLiteral("Inicio ")),
             qPrintable(copies.firstKey()));
    QCOMPARE(copies.first(), QByteArray("primera línea y segunda\r\n"));
}

void TestEndToEnd::terminationOnAFullDiskKeepsTheTextForTheNextStart() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    // The program directory is a small disk of its own, and the user's
    // state directory, where the rescue copies go, lies on it too.
    const QByteArray disk = QFile::encodeName(program.dir.path());
    const qint64 room = QFileInfo(qEnvironmentVariable("QUILLET_EXECUTABLE")).size() + (4 << 20);
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0,
                QByteArray("size=" + QByteArray::number(room) + ",mode=0700").constData()) != 0)
        QSKIP("a small file system cannot be mounted here (that needs root)");
    const auto unmount = qScopeGuard([&] { ::umount2(disk.constData(), MNT_DETACH); });
    QVERIFY(QDir(program.dir.path()).mkdir(QStringLiteral(".estado")));
    QVERIFY(QDir(program.home.path()).mkdir(QStringLiteral(".local")));
    QVERIFY(QFile::link(program.path(QStringLiteral(".estado")),
                        program.home.path() + QStringLiteral("/.local/state")));
    QVERIFY(program.put(QStringLiteral("notes"), "inicio\r\n"));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(typeInEditor(x, window, QString()));
    QVERIFY(x.keys({QStringLiteral("ctrl+End")}));
    QVERIFY(x.type(QStringLiteral(" y lo ultimo")));
    QVERIFY(everyKeyTaken(x));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Program::stateOf(program.path(QStringLiteral(".estado"))) +
                                       QStringLiteral("/rescue.reserve"))
                                     .size() >= 256 * 1024,
                             10000);

    // The disk fills up, and the session ends.
    QFile filler(program.path(QStringLiteral(".relleno")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QVERIFY(program.endWith(SIGTERM));
    QCOMPARE(program.process.exitCode(), 0);
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("inicio\r\n"));

    // Room again: the next start brings the text back as a note, written
    // at its first save.
    QVERIFY(filler.remove());
    program.start(x.displayName());
    QVERIFY(x.waitForWindow(Title, 20000) != 0);
    QVERIFY(program.endWith(SIGTERM));
    const QStringList back =
        QDir(program.dir.path()).entryList({QStringLiteral("Inicio (rescate *).txt")}, QDir::Files);
    QCOMPARE(back.size(), 1);
    QCOMPARE(program.file(back[0]), QByteArray("inicio y lo ultimo\r\n"));
}

void TestEndToEnd::stateFolderThatIsALinkIsRefused() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    // A link planted where the state folder goes, to a folder open to all.
    QTemporaryDir others;
    QVERIFY(QFile::setPermissions(others.path(), QFileDevice::Permissions(0x7777)));
    QVERIFY(QDir().mkpath(program.home.path() + QStringLiteral("/.local/state")));
    QVERIFY(QFile::link(others.path(),
                        program.home.path() + QStringLiteral("/.local/state/quillet-notes")));
    QVERIFY(program.put(QStringLiteral("notes"), "inicio\r\n"));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // Said in the window, and the private fallback takes the reserve.
    QVERIFY(barShows(x, window, WarningEdge));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(Program::stateOf(program.runtime.path()) + QStringLiteral("/rescue.reserve"))
                .size() > 0,
        10000);
    QVERIFY(program.endWith(SIGTERM));
    QVERIFY(program.process.readAllStandardError().contains("es un enlace"));
    QCOMPARE(QDir(others.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestEndToEnd::typesAsASpanishUserDoes() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    // The Spanish keys on keys of their own, as a Spanish layout has them.
    // Without them xdotool maps a spare key for each press and maps it back
    // at once, and a program that reads the press after that sees another
    // key.
    QVERIFY(x.run(QStringLiteral("xmodmap"),
                  {QStringLiteral("-e"), QStringLiteral("keycode 200 = dead_acute"),
                   QStringLiteral("-e"), QStringLiteral("keycode 201 = dead_tilde"),
                   QStringLiteral("-e"), QStringLiteral("keycode 202 = questiondown"),
                   QStringLiteral("-e"), QStringLiteral("keycode 203 = exclamdown")}));
    Program program;
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // Typed and undone: it must not reach the file.
    QVERIFY(typeInEditor(x, window, QStringLiteral("borrar")));
    QVERIFY(x.keys({QStringLiteral("ctrl+z")}));
    // Dead keys as on a Spanish keyboard: ´ then a, ~ then n.
    QVERIFY(x.keys({QStringLiteral("dead_acute"), QStringLiteral("a"), QStringLiteral("dead_tilde"),
                    QStringLiteral("n"), QStringLiteral("questiondown"),
                    QStringLiteral("exclamdown")}));
    QVERIFY(everyKeyTaken(x));
    QVERIFY(program.endWith(SIGTERM));
    QCOMPARE(QString::fromUtf8(program.file(QStringLiteral("notes"))), QStringLiteral("áñ¿¡\r\n"));
}

void TestEndToEnd::misspeltWordsAreMarkedRed() {
    if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/es_ES.dic")))
        QSKIP("no Spanish dictionary installed (hunspell-es)");
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // A right sentence, then on the next line one with words misspelt.
    QVERIFY(typeInEditor(x, window, QStringLiteral("Hola, esta es una frase bien escrita.")));
    QVERIFY(x.keys({QStringLiteral("Return")}));
    QVERIFY(x.type(QStringLiteral("Ezto ez una frace mal escrita. ")));
    const auto yellow = [](unsigned int rgb) { return rgb == 0xFFFF80; };
    const QRect editor = x.boundsOf(window, yellow);
    QVERIFY(!editor.isEmpty());
    // The wave is thin and smoothed into the yellow.
    const auto red = [](unsigned int rgb) {
        const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
        return r > 150 && r - g > 60 && r - b > 60;
    };
    // The note's own text colour, which the core of each letter has.
    const auto ink = [](unsigned int rgb) { return rgb == 0x404040; };
    QRect marked;
    QDeadlineTimer deadline(15000);
    while (marked.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(50);
        marked = x.boundsOf(window, red, editor);
    }
    QVERIFY2(!marked.isEmpty(), "no red under the misspelt words");
    // Under the second line alone: its words begin at the left, its
    // first word is misspelt; the first line above it has no red.
    const QRect text = x.boundsOf(window, ink, editor);
    const int secondLine = text.top() + text.height() / 2;
    QVERIFY2(marked.top() > secondLine, qPrintable(QStringLiteral("red at %1, text %2..%3")
                                                       .arg(marked.top())
                                                       .arg(text.top())
                                                       .arg(text.bottom())));
    QVERIFY(marked.left() < text.left() + 20);
    QVERIFY(marked.bottom() <= text.bottom() + 6);
    QVERIFY(program.endWith(SIGTERM));
}

void TestEndToEnd::secondStartBringsTheFirstForward() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program first;
    const unsigned long window = launch(x, first);
    QVERIFY(window != 0);
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1280, 5000);
    const QRect client = x.geometry(window);
    QVERIFY(x.click(client.topLeft() + QPoint(4, 100)));
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).left(), 1280 - 13, 5000);

    // The same program directory, started again.
    QProcess second;
    second.setProcessEnvironment(first.process.processEnvironment());
    second.start(first.executable(), {});
    const unsigned long message = x.waitForWindow(Title, 20000, window);
    QVERIFY(message != 0);
    // The running window came back from the edge, and wrote nothing.
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1280, 5000);
    QCOMPARE(QDir(first.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".quillet-notes.lock"), QStringLiteral("quillet-notes")}));

    QVERIFY(x.requestClose(message));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(first.process.state() == QProcess::Running);
    QCOMPARE(QDir(first.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".quillet-notes.lock"), QStringLiteral("quillet-notes")}));
}

void TestEndToEnd::secondStartIsRefused_data() {
    QTest::addColumn<QString>("how");
    // The same notes from another runtime directory and another HOME, as
    // su, ssh or cron give.
    QTest::newRow("from-another-session") << QStringLiteral("other-session");
    // A user tidying the folder by hand.
    QTest::newRow("with-the-lock-file-deleted") << QStringLiteral("lock-deleted");
}

void TestEndToEnd::secondStartIsRefused() {
    QFETCH(QString, how);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program first;
    QVERIFY(first.put(QStringLiteral("Compras.txt"), "pan\r\n"));
    const unsigned long window = launch(x, first);
    QVERIFY(window != 0);
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1280, 5000);
    const QByteArray holder = QByteArray::number(first.process.processId()) + '\n';
    QCOMPARE(first.file(QStringLiteral(".quillet-notes.lock")), holder);

    QTemporaryDir otherRuntime;
    QTemporaryDir otherHome;
    QProcessEnvironment env = first.process.processEnvironment();
    if (how == QLatin1String("other-session")) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
        env.insert(QStringLiteral("HOME"), otherHome.path());
    } else {
        QVERIFY(QFile::remove(first.path(QStringLiteral(".quillet-notes.lock"))));
    }
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(first.executable(), {});
    const unsigned long message = x.waitForWindow(Title, 20000, window);
    QVERIFY(message != 0);
    QVERIFY(x.requestClose(message));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(first.process.state() == QProcess::Running,
             first.process.readAllStandardError().constData());
    // The running program holds its lock file, made again if it was deleted.
    QTRY_COMPARE_WITH_TIMEOUT(first.file(QStringLiteral(".quillet-notes.lock")), holder, 5000);
    QCOMPARE(first.file(QStringLiteral("Compras.txt")), QByteArray("pan\r\n"));
    // Refused before it loaded anything, the second start wrote nothing.
    QCOMPARE(QDir(first.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".quillet-notes.lock"), QStringLiteral("Compras.txt"),
                          QStringLiteral("quillet-notes")}));
}

void TestEndToEnd::storedSizeOutOfRangeStaysOnScreen_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("writtenBack");
    // The screen is 1280 x 800 pixels at 96 dpi, 15 twips each.
    QTest::newRow("1e30-fills-the-screen")
        << QByteArray("1e30 1e30 0") << QByteArray(" 19200  12000  0 \r\n");
    QTest::newRow("beyond-16-bits-fills-the-screen")
        << QByteArray("99999999 99999999 0") << QByteArray(" 19200  12000  0 \r\n");
    QTest::newRow("zero-gives-a-small-window") << QByteArray("0 0 0") << QByteArray();
    QTest::newRow("negative-width-gives-a-narrow-window")
        << QByteArray("-5 7000 0") << QByteArray();
}

void TestEndToEnd::storedSizeOutOfRangeStaysOnScreen() {
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, writtenBack);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    QVERIFY(program.put(QStringLiteral("notes"), "inicio\r\n"));
    QVERIFY(program.put(QStringLiteral("notes.ini"), settings));
    const unsigned long window = launch(x, program);
    QVERIFY2(window != 0, program.process.readAllStandardError().constData());
    // Docked, and all of it on the screen.
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1280, 5000);
    const QRect frame = x.frameGeometry(window);
    QCOMPARE(frame.top(), 0);
    QVERIFY2(frame.left() >= 0 && frame.bottom() < 800, qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(frame.x())
                                                                       .arg(frame.y())
                                                                       .arg(frame.width())
                                                                       .arg(frame.height())));
    QVERIFY(frame.width() > 0 && frame.height() > 0);
    QVERIFY(program.endWith(SIGTERM));
    QCOMPARE(program.process.exitCode(), 0);
    const QByteArray written = program.file(QStringLiteral("notes.ini"));
    if (!writtenBack.isEmpty())
        QCOMPARE(written, writtenBack);
    // Never the undefined "--9223372036854775808" of an overflowing writer,
    // and never a size that puts the window off the screen again.
    const QList<QByteArray> values = written.simplified().split(' ');
    QCOMPARE(values.size(), 3);
    QVERIFY2(values[0].toInt() > 0 && values[0].toInt() <= 19200, written.constData());
    QVERIFY2(values[1].toInt() > 0 && values[1].toInt() <= 12000, written.constData());
}

void TestEndToEnd::smallerScreenDocksAgain() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1280, 5000);
    // A smaller resolution, as a laptop gives when its big monitor goes.
    const QString xrandr = QStringLiteral("xrandr");
    QVERIFY(x.run(xrandr, {QStringLiteral("--newmode"), QStringLiteral("1024x768"),
                           QStringLiteral("60"), QStringLiteral("1024"), QStringLiteral("1024"),
                           QStringLiteral("1024"), QStringLiteral("1024"), QStringLiteral("768"),
                           QStringLiteral("768"), QStringLiteral("768"), QStringLiteral("768")}));
    QVERIFY(x.run(xrandr, {QStringLiteral("--addmode"), QStringLiteral("screen"),
                           QStringLiteral("1024x768")}));
    QVERIFY(x.run(xrandr, {QStringLiteral("--output"), QStringLiteral("screen"),
                           QStringLiteral("--mode"), QStringLiteral("1024x768")}));
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1024, 5000);
    QCOMPARE(x.frameGeometry(window).top(), 0);
}

void TestEndToEnd::keysMoveFindAndSave() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    QVERIFY(program.put(QStringLiteral("b.txt"), "uno dos tres\r\n"));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);

    // Ctrl+S saves without leaving the note.
    QVERIFY(typeInEditor(x, window, QStringLiteral("hola")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("hola\r\n"), 5000);

    // Ctrl+Tab to "Ajustes", Ctrl+PgDn to the note "b"; there Ctrl+F finds
    // "dos", Escape gives the editor back with the word selected, and typing
    // replaces it.
    QVERIFY(x.keys(
        {QStringLiteral("ctrl+Tab"), QStringLiteral("ctrl+Next"), QStringLiteral("ctrl+f")}));
    QVERIFY(x.type(QStringLiteral("dos")));
    QVERIFY(x.keys({QStringLiteral("Escape")}));
    QVERIFY(x.type(QStringLiteral("DOS")));
    // Ctrl+PgUp back to "Ajustes" saves the note left, as a click would.
    QVERIFY(x.keys({QStringLiteral("ctrl+Prior")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("b.txt")), QByteArray("uno DOS tres\r\n"),
                              5000);

    // Ctrl+Mayús+Tab to "Inicio", where typing goes on after "hola", where
    // the cursor was left.
    QVERIFY(x.keys({QStringLiteral("ctrl+shift+Tab")}));
    QVERIFY(x.type(QStringLiteral("Y")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("holaY\r\n"), 5000);

    // Ctrl+P, part of the text of "b", Enter: "b" is shown, the typing goes
    // into it after "DOS", where it was left.
    QVERIFY(x.keys({QStringLiteral("ctrl+p")}));
    const unsigned long dialog = x.waitForWindow(QStringLiteral("Ir a la nota"), 10000);
    QVERIFY(dialog != 0);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), dialog, 5000);
    QVERIFY(x.type(QStringLiteral("tres")));
    QVERIFY(x.keys({QStringLiteral("Return")}));
    // The keyboard is back with the note window once the dialog is gone.
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 5000);
    QVERIFY(x.type(QStringLiteral("X")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("b.txt")),
                              QByteArray("uno DOSX tres\r\n"), 5000);
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("holaY\r\n"));
}

void TestEndToEnd::typingGoesOnWhereTheNoteWasLeft() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    QVERIFY(program.put(QStringLiteral("notes"), "inicio\r\n"));
    QVERIFY(program.put(QStringLiteral("a.txt"), "primera\r\n"));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // Docked, where the clicks below aim.
    QTRY_COMPARE_WITH_TIMEOUT(x.frameGeometry(window).right() + 1, 1280, 10000);
    const QRect client = x.geometry(window);
    // At the end of "Inicio", a tab click on "Ajustes" and one back.
    QVERIFY(x.click(client.topLeft() + QPoint(200, 200)));
    QVERIFY(x.keys({QStringLiteral("ctrl+End")}));
    QVERIFY(x.type(QStringLiteral(" fin")));
    QVERIFY(x.click(client.topLeft() + QPoint(125, 14)));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("inicio fin\r\n"),
                              5000);
    QVERIFY(x.click(client.topLeft() + QPoint(40, 14)));
    QVERIFY(x.type(QStringLiteral(" otra")));
    // At the end of "a", to "Inicio" and back by keys.
    QVERIFY(x.keys(
        {QStringLiteral("ctrl+Next"), QStringLiteral("ctrl+Next"), QStringLiteral("ctrl+End")}));
    QVERIFY(x.type(QStringLiteral(" vez")));
    QVERIFY(x.keys({QStringLiteral("ctrl+Prior"), QStringLiteral("ctrl+Prior")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("a.txt")), QByteArray("primera vez\r\n"),
                              5000);
    QVERIFY(x.keys({QStringLiteral("ctrl+Next"), QStringLiteral("ctrl+Next")}));
    QVERIFY(x.type(QStringLiteral(" más")));
    QVERIFY(x.requestClose(window));
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("inicio fin otra\r\n"));
    QCOMPARE(program.file(QStringLiteral("a.txt")), QByteArray("primera vez m\xc3\xa1s\r\n"));
}

void TestEndToEnd::conflictNoticeWhileTypingTakesNoKey() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    // A window manager gives a new window the keyboard, as a desktop does: a
    // message box opened by the notice would take the keys that follow.
    QVERIFY2(x.startWindowManager(), qPrintable(x.errorString()));
    Program program;
    QVERIFY(program.put(QStringLiteral("notes"), "uno\r\n"));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(x.click(x.geometry(window).topLeft() + QPoint(200, 200)));
    QVERIFY(x.keys({QStringLiteral("ctrl+End")}));
    // The note has unsaved words before the other machine's text arrives.
    QVERIFY(x.type(QStringLiteral(" dos")));

    // Spaces and a line break among them: a box took them as its answer.
    QString typed;
    for (int i = 0; i < 5; ++i)
        typed += QStringLiteral(" pan, leche y huevos; luego la fruta de la semana");
    // xdotool types a CR as the Return key.
    typed += QStringLiteral("\ry al final las notas de la reunion");
    QProcess typist;
    QVERIFY(x.startTyping(typist, typed));
    // The other machine's text arrives through a temporary file and a rename,
    // as a sync tool writes it.
    const QString incoming = program.path(QStringLiteral(".syncthing.notes.tmp"));
    {
        QFile f(incoming);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("suyo\r\n"), qint64(6));
    }
    QCOMPARE(std::rename(QFile::encodeName(incoming).constData(),
                         QFile::encodeName(program.path(QStringLiteral("notes"))).constData()),
             0);

    // The conflict is taken in and told while the typing goes on.
    QStringList conflicts;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(conflicts = QDir(program.dir.path()).entryList({QStringLiteral("Inicio (conflicto *")}))
             .isEmpty(),
        10000);
    QVERIFY(barShows(x, window, InformationEdge));
    QVERIFY2(typist.state() == QProcess::Running,
             "the typing ended before the notice came; it proves nothing");
    QVERIFY(typist.waitForFinished(120000));
    QCOMPARE(typist.exitCode(), 0);
    // No window opened for the notice, and the keyboard stayed with the note.
    QCOMPARE(x.waitForWindow(Title, 0, window), 0ul);
    QCOMPARE(x.inputFocus(), window);
    QVERIFY(everyKeyTaken(x));

    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    const QByteArray expected = "uno dos" + typed.toUtf8().replace("\r", "\r\n") + "\r\n";
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), expected, 5000);
    QCOMPARE(conflicts.size(), 1);
    QCOMPARE(program.file(conflicts[0]), QByteArray("suyo\r\n"));
    // The notice still stands for the user to read.
    QVERIFY(barShows(x, window, InformationEdge, 0));
    QVERIFY(program.endWith(SIGTERM));
    QCOMPARE(program.file(QStringLiteral("notes")), expected);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
