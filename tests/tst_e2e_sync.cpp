// Two machines that share their program directories through Syncthing, end
// to end: each has its own X server, HOME, runtime directory, program
// directory and Syncthing, the two Syncthings know each other only by device
// ID and reach each other over 127.0.0.1, and the real program runs on each.
// The folders share exactly what the README tells users to share.

#include "e2eprogram.h"
#include "notehistory.h"
#include "syncthinginstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString FolderId = QStringLiteral("quillet-notes");

// The sync counts as settled once both Syncthings are idle, each knows the
// other holds everything, and the two folders hold the same files, for this
// long: long enough for each program to take in what arrived and to write
// what it answers (its folder watcher waits 150 ms for a burst to end, 1 s at
// most), and for that answer to show in the folders.
constexpr int QuietMs = 2500;

// Where a user clicks in the window, in its client area: the tab "Ajustes",
// the editor, and on "Ajustes" the new note's name box and the list of notes.
const QPoint AjustesTab(125, 14);
const QPoint Editor(200, 200);
const QPoint NameBox(60, 85);
const QPoint NoteList(60, 150);

bool waitFor(const std::function<bool()> &condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The lines the README tells users to put in `.stignore`: the first code
// block after its heading "Sharing the folder".
QStringList readmeIgnoreLines() {
    QFile readme(qEnvironmentVariable("QUILLET_README"));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith(QLatin1String("## Sharing the folder")))
        ++i;
    while (i < lines.size() && lines[i].trimmed() != QLatin1String("```"))
        ++i;
    QStringList patterns;
    for (++i; i < lines.size() && lines[i].trimmed() != QLatin1String("```"); ++i)
        patterns.append(lines[i]);
    return i < lines.size() ? patterns : QStringList();
}

QString shown(const QByteArray &bytes) {
    QByteArray text = bytes.left(200);
    text.replace("\r", "\\r").replace("\n", "\\n");
    return QString::fromUtf8(text);
}

// One machine as its user has it: a screen, the program directory with the
// program running on it, and the Syncthing that shares the directory.
// Destroyed in reverse: Syncthing first, then the program, then the screen.
struct Machine {
    X11Session x;
    InstalledProgram program;
    SyncthingInstance sync;
    unsigned long window = 0;

    // The folder's files as the sync carries them: all but hidden files and
    // the executable, which the README's patterns leave out.
    QMap<QString, QByteArray> files() const {
        QMap<QString, QByteArray> found;
        const QDir dir(program.dir.path());
        for (const QString &name : dir.entryList(QDir::Files)) {
            if (name == QLatin1String("quillet-notes"))
                continue;
            QFile f(dir.filePath(name));
            found.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
        }
        return found;
    }

    QPoint at(const QPoint &inWindow) { return x.geometry(window).topLeft() + inWindow; }

    // Whether `words` stand in a file of the folder or in a version that the
    // program's history keeps, read through the store's own reader.
    bool keeps(const QString &words) const {
        const QByteArray wanted = words.toUtf8();
        for (const QByteArray &bytes : files()) {
            if (bytes.contains(wanted))
                return true;
        }
        NoteHistoryReader reader(NoteHistory::databasePathFor(
            program.home.path() + QStringLiteral("/.local/state/quillet-notes"),
            program.dir.path()));
        for (const QString &note : reader.notes()) {
            for (const NoteHistoryReader::Version &version : reader.versions(note)) {
                if (reader.text(version.id).value_or(QByteArray()).contains(wanted))
                    return true;
            }
        }
        return false;
    }

    // A click at a point of the window's client area.
    bool click(const QPoint &inWindow) { return x.click(at(inWindow)); }

    // The program's messages (windows with its title beside its own) are
    // closed as a user would close them after reading them, so that the
    // keys that follow reach the note window. Returns how many were open.
    int closeMessages() {
        int closed = 0;
        while (const unsigned long message = x.waitForWindow(Title, 0, window)) {
            if (!x.requestClose(message) || !waitFor([&] { return !x.isViewable(message); }, 5000))
                break;
            ++closed;
        }
        return closed;
    }

    // "Ir a la nota" (Ctrl+P): the note whose name or text holds `query` is
    // shown, with the cursor at its start. False, with the dialog closed
    // again, when the window has no such note.
    bool showNote(const QString &query) {
        // Without a window manager the keyboard goes to the window last
        // clicked.
        if (x.inputFocus() != window && !click(Editor))
            return false;
        if (!x.keys({QStringLiteral("ctrl+p")}))
            return false;
        const unsigned long dialog = x.waitForWindow(QStringLiteral("Ir a la nota"), 10000);
        if (dialog == 0 || !waitFor([&] { return x.inputFocus() == dialog; }, 5000))
            return false;
        if (!x.type(query) || !x.keys({QStringLiteral("Return")}))
            return false;
        if (!waitFor([&] { return !x.isViewable(dialog); }, 3000)) {
            x.keys({QStringLiteral("Escape")});
            waitFor([&] { return !x.isViewable(dialog); }, 5000);
            return false;
        }
        return waitFor([&] { return x.inputFocus() == window; }, 5000);
    }

    // On "Ajustes": a new note of that name, through the name box and Enter.
    bool createNote(const QString &name) {
        return click(AjustesTab) && click(NameBox) && x.type(name) &&
               x.keys({QStringLiteral("Return")});
    }

    // Ctrl+S, then the file holds `bytes`.
    bool saveAs(const QString &fileName, const QByteArray &bytes) {
        return x.keys({QStringLiteral("ctrl+s")}) &&
               waitFor([&] { return program.file(fileName) == bytes; }, 5000);
    }

    // The close box; the program saves and ends.
    bool close() {
        return x.requestClose(window) && program.process.waitForFinished(10000) &&
               program.process.exitStatus() == QProcess::NormalExit &&
               program.process.exitCode() == 0;
    }
};

// A key pressed on several machines at the same moment: each xdotool is
// started before any is waited for.
bool pressTogether(const QList<Machine *> &machines, const QString &key) {
    std::vector<std::unique_ptr<QProcess>> tools;
    for (Machine *machine : machines) {
        auto tool = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), machine->x.displayName());
        tool->setProcessEnvironment(env);
        tools.push_back(std::move(tool));
    }
    for (const auto &tool : tools)
        tool->start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    bool pressed = true;
    for (const auto &tool : tools)
        pressed = tool->waitForFinished(10000) && tool->exitStatus() == QProcess::NormalExit &&
                  tool->exitCode() == 0 && pressed;
    return pressed;
}

bool holds(const QMap<QString, QByteArray> &files, const QByteArray &bytes) {
    return std::find(files.cbegin(), files.cend(), bytes) != files.cend();
}

class TwoMachines {
public:
    Machine a;
    Machine b;
    QString error;

    // Both program directories get the program and the README's
    // `.stignore`, A's also the notes given; the Syncthings connect and
    // carry A's notes to B; then the program starts on each machine. Each
    // Syncthing keeps at most `maxConflicts` conflict copies of a file.
    bool setUp(const QMap<QString, QByteArray> &notesOfA, int maxConflicts = 10) {
        const QStringList ignore = readmeIgnoreLines();
        if (ignore.isEmpty())
            return fail(QStringLiteral("no .stignore lines in the README (QUILLET_README=%1)")
                            .arg(qEnvironmentVariable("QUILLET_README")));
        for (Machine *m : {&a, &b}) {
            const QString name = m == &a ? QStringLiteral("A") : QStringLiteral("B");
            if (!m->program.install())
                return fail(QStringLiteral("the program could not be installed on ") + name);
            if (!m->program.put(QStringLiteral(".stignore"),
                                ignore.join(QLatin1Char('\n')).toUtf8() + '\n') ||
                !QDir(m->program.dir.path()).mkdir(QStringLiteral(".stfolder")))
                return fail(QStringLiteral("the folder could not be prepared on ") + name);
            if (!m->sync.generate(name))
                return fail(m->sync.errorString());
        }
        for (auto it = notesOfA.cbegin(); it != notesOfA.cend(); ++it) {
            if (!a.program.put(it.key(), it.value()))
                return fail(QStringLiteral("cannot write ") + it.key());
        }
        // Changes are seen through the kernel's notices within a second; a
        // full rescan every ten seconds catches what notices miss.
        if (!a.sync.configure(FolderId, a.program.dir.path(), b.sync, 1, 10, maxConflicts) ||
            !b.sync.configure(FolderId, b.program.dir.path(), a.sync, 1, 10, maxConflicts))
            return fail(a.sync.errorString() + b.sync.errorString());
        for (Machine *m : {&a, &b}) {
            if (!m->sync.start(20000))
                return fail(m->sync.errorString());
        }
        if (!waitFor(
                [this] {
                    return a.sync.connectedTo(b.sync.deviceId()) &&
                           b.sync.connectedTo(a.sync.deviceId());
                },
                30000))
            return fail(QStringLiteral("the two Syncthings did not connect:\n") + report());
        if (!waitUntilSettled())
            return fail(QStringLiteral("A's notes did not reach B:\n") + report());
        for (Machine *m : {&a, &b}) {
            if (!m->x.start())
                return fail(m->x.errorString());
            m->program.start(m->x.displayName());
            m->window = m->x.waitForWindow(Title, 20000);
            if (m->window == 0)
                return fail(QStringLiteral("no window appeared: ") +
                            QString::fromLocal8Bit(m->program.process.readAllStandardError()));
        }
        return true;
    }

    // One look: both Syncthings idle with nothing to pull, each knowing that
    // the other holds everything, and the folders alike.
    bool inSync() const {
        return a.sync.isRunning() && b.sync.isRunning() && a.files() == b.files() &&
               a.sync.inSyncWith(FolderId, b.sync.deviceId()) &&
               b.sync.inSyncWith(FolderId, a.sync.deviceId());
    }

    bool waitUntilSettled(int timeoutMs = 45000) {
        const QDeadlineTimer deadline(timeoutMs);
        std::optional<QDeadlineTimer> quiet;
        while (!deadline.hasExpired()) {
            if (!inSync())
                quiet.reset();
            else if (!quiet)
                quiet.emplace(QuietMs);
            else if (quiet->hasExpired())
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    // Both folders and the end of both Syncthings' logs, for a failure.
    QString report() const {
        QString text;
        for (const Machine *m : {&a, &b}) {
            text +=
                (m == &a ? QStringLiteral("A") : QStringLiteral("B")) + QStringLiteral(" holds:\n");
            const QMap<QString, QByteArray> files = m->files();
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                text += QStringLiteral("  %1: %2\n").arg(it.key(), shown(it.value()));
        }
        for (const Machine *m : {&a, &b})
            text +=
                QStringLiteral("Syncthing %1:\n%2\n").arg(m->sync.name(), m->sync.logTail(1500));
        return text;
    }

private:
    bool fail(const QString &why) {
        error = why;
        return false;
    }
};

} // namespace

class TestSync : public QObject {
    Q_OBJECT
private slots:
    void noteTypedOnOneMachineAppearsOnTheOther();
    void sameNoteTypedOnBothKeepsBothTexts_data();
    void sameNoteTypedOnBothKeepsBothTexts();
    void noteDeletedOnOneWhileEditedOnTheOtherLosesNoWord();
    void conflictCopiesPrunedByTheToolLoseNoWord();
    void noteRenamedOnOneKeepsItsTabOnTheOther();
};

void TestSync::noteTypedOnOneMachineAppearsOnTheOther() {
    TwoMachines m;
    QVERIFY2(m.setUp({{QStringLiteral("notes"), "inicio\r\n"}}), qPrintable(m.error));
    QVERIFY(m.a.createNote(QStringLiteral("compras")));
    QVERIFY(m.a.showNote(QStringLiteral("compras")));
    QVERIFY(m.a.x.type(QStringLiteral("leche y pan")));
    QVERIFY(m.a.saveAs(QStringLiteral("compras.txt"), "leche y pan\r\n"));
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    QCOMPARE(m.b.program.file(QStringLiteral("compras.txt")), QByteArray("leche y pan\r\n"));

    // B's window has the note's tab with its text: what B types at its
    // start goes before that text.
    QVERIFY(m.b.showNote(QStringLiteral("compras")));
    QVERIFY(m.b.x.type(QStringLiteral("B: ")));
    QVERIFY(m.b.saveAs(QStringLiteral("compras.txt"), "B: leche y pan\r\n"));
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    QCOMPARE(m.a.program.file(QStringLiteral("compras.txt")), QByteArray("B: leche y pan\r\n"));

    // A, which had not touched the note since, writes no older text over
    // B's when it closes.
    QVERIFY(m.a.close());
    QVERIFY(m.b.close());
    QCOMPARE(m.a.program.file(QStringLiteral("compras.txt")), QByteArray("B: leche y pan\r\n"));
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    QCOMPARE(m.b.program.file(QStringLiteral("compras.txt")), QByteArray("B: leche y pan\r\n"));
    QCOMPARE(m.b.program.file(QStringLiteral("notes")), QByteArray("inicio\r\n"));
}

void TestSync::sameNoteTypedOnBothKeepsBothTexts_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("caption");
    QTest::newRow("user-note") << QStringLiteral("compras.txt") << QStringLiteral("compras");
    QTest::newRow("home-note") << QStringLiteral("notes") << QStringLiteral("Inicio");
}

void TestSync::sameNoteTypedOnBothKeepsBothTexts() {
    QFETCH(QString, fileName);
    QFETCH(QString, caption);
    TwoMachines m;
    QMap<QString, QByteArray> notes{{QStringLiteral("notes"), "inicio\r\n"}};
    notes.insert(fileName, "leche\r\n");
    QVERIFY2(m.setUp(notes), qPrintable(m.error));
    QVERIFY(m.a.showNote(caption));
    QVERIFY(m.b.showNote(caption));
    // Typed within a second of each other, and saved at the same moment:
    // neither Syncthing can have carried one text before the other is saved.
    QVERIFY(m.a.x.type(QStringLiteral("manzanas ")));
    QVERIFY(m.b.x.type(QStringLiteral("naranjas ")));
    QVERIFY(pressTogether({&m.a, &m.b}, QStringLiteral("ctrl+s")));
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    // Both texts are kept, in both folders alike.
    QVERIFY2(holds(m.a.files(), "manzanas leche\r\n"), qPrintable(m.report()));
    QVERIFY2(holds(m.a.files(), "naranjas leche\r\n"), qPrintable(m.report()));

    // Each window shows the other machine's text as a note: typing at its
    // start on each machine, then the sync, gives both edits in both
    // folders.
    const int messagesOnA = m.a.closeMessages();
    const int messagesOnB = m.b.closeMessages();
    const bool aShowsB = m.a.showNote(QStringLiteral("naranjas"));
    const bool bShowsA = m.b.showNote(QStringLiteral("manzanas"));
    QVERIFY2(aShowsB && bShowsA, qPrintable(QStringLiteral("A shows B's text: %1, B shows A's: %2 "
                                                           "(messages closed: %3 on A, %4 on B)\n")
                                                .arg(aShowsB)
                                                .arg(bShowsA)
                                                .arg(messagesOnA)
                                                .arg(messagesOnB) +
                                            m.report()));
    // Each note keeps the place the user left it at: the typing starts
    // from the note's start on purpose.
    QVERIFY(m.a.x.keys({QStringLiteral("ctrl+Home")}));
    QVERIFY(m.b.x.keys({QStringLiteral("ctrl+Home")}));
    QVERIFY(m.a.x.type(QStringLiteral("A: ")));
    QVERIFY(m.b.x.type(QStringLiteral("B: ")));
    QVERIFY(pressTogether({&m.a, &m.b}, QStringLiteral("ctrl+s")));
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    QVERIFY2(holds(m.a.files(), "A: naranjas leche\r\n"), qPrintable(m.report()));
    QVERIFY2(holds(m.a.files(), "B: manzanas leche\r\n"), qPrintable(m.report()));

    QVERIFY(m.a.close());
    QVERIFY(m.b.close());
    for (const Machine *machine : {&m.a, &m.b}) {
        QVERIFY2(holds(machine->files(), "A: naranjas leche\r\n"), qPrintable(m.report()));
        QVERIFY2(holds(machine->files(), "B: manzanas leche\r\n"), qPrintable(m.report()));
    }
}

void TestSync::noteDeletedOnOneWhileEditedOnTheOtherLosesNoWord() {
    TwoMachines m;
    QVERIFY2(m.setUp({{QStringLiteral("notes"), "inicio\r\n"},
                      {QStringLiteral("compras.txt"), "leche\r\n"}}),
             qPrintable(m.error));
    QVERIFY(m.b.showNote(QStringLiteral("compras")));
    QVERIFY(m.b.x.keys({QStringLiteral("ctrl+End")}));
    // B types on without a pause long enough for a save, so that its words
    // are unsaved when the deletion arrives.
    QStringList typed;
    const auto typeOnB = [&] {
        typed.append(QStringLiteral(" palabra%1").arg(typed.size() + 1, 2, 10, QLatin1Char('0')));
        return m.b.x.type(typed.last());
    };
    QVERIFY(typeOnB());

    // A deletes the note through "Ajustes", a word typed on B after each
    // step of A's hand.
    const std::vector<std::function<bool()>> steps = {
        [&] { return m.a.click(AjustesTab); },
        [&] { return m.a.click(NoteList); },
        [&] {
            return m.a.x.keys({QStringLiteral("Down"), QStringLiteral("Return")});
        },
        // Enter in the list presses "Eliminar".
        [&] { return m.a.x.keys({QStringLiteral("Return")}); },
    };
    for (const auto &step : steps) {
        QVERIFY(step());
        QVERIFY(typeOnB());
    }
    QDeadlineTimer deadline(10000);
    while (m.a.x.waitForWindow(QStringLiteral("Confirme borrado"), 0) == 0) {
        QVERIFY2(!deadline.hasExpired(), "A asked for no confirmation");
        QVERIFY(typeOnB());
    }
    // "Sí".
    QVERIFY(m.a.x.keys({QStringLiteral("alt+s")}));
    deadline.setRemainingTime(10000);
    while (QFile::exists(m.a.program.path(QStringLiteral("compras.txt")))) {
        QVERIFY2(!deadline.hasExpired(), "A did not delete the note's file");
        QVERIFY(typeOnB());
    }

    // B types on until the deletion has reached its folder, then a little
    // more. Until then B's file keeps its old text: the words are unsaved.
    deadline.setRemainingTime(40000);
    while (QFile::exists(m.b.program.path(QStringLiteral("compras.txt")))) {
        QVERIFY2(!deadline.hasExpired(),
                 qPrintable(QStringLiteral("the deletion never reached B while it typed:\n") +
                            m.report()));
        const QByteArray before = m.b.program.file(QStringLiteral("compras.txt"));
        QVERIFY2(before == "leche\r\n" || before == "<missing>",
                 qPrintable(QStringLiteral("B saved before the deletion came: ") + shown(before)));
        QVERIFY(typeOnB());
    }
    QVERIFY(typeOnB());
    QVERIFY(typeOnB());
    const QByteArray edited = "leche" + typed.join(QString()).toUtf8() + "\r\n";
    QVERIFY2(m.b.saveAs(QStringLiteral("compras.txt"), edited),
             qPrintable(
                 QStringLiteral("B has %1, typed %2")
                     .arg(shown(m.b.program.file(QStringLiteral("compras.txt"))), shown(edited))));
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    QCOMPARE(m.a.program.file(QStringLiteral("compras.txt")), edited);

    // The note is back in A's window too, with every word: what A types at
    // its start goes before them.
    QVERIFY(m.a.showNote(typed.last().trimmed()));
    QVERIFY(m.a.x.type(QStringLiteral("A: ")));
    QVERIFY(m.a.saveAs(QStringLiteral("compras.txt"), "A: " + edited));
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    QVERIFY(m.a.close());
    QVERIFY(m.b.close());
    for (const Machine *machine : {&m.a, &m.b}) {
        QCOMPARE(machine->program.file(QStringLiteral("compras.txt")), "A: " + edited);
        QCOMPARE(machine->program.file(QStringLiteral("notes")), QByteArray("inicio\r\n"));
    }
}

// Syncthing keeps one conflict copy of a file and deletes the one before
// when the next conflict comes: the same note typed on both machines and
// saved at the same moment, round after round, leaves every word typed in a
// note or in a machine's history.
void TestSync::conflictCopiesPrunedByTheToolLoseNoWord() {
    TwoMachines m;
    QVERIFY2(m.setUp({{QStringLiteral("notes"), "inicio\r\n"},
                      {QStringLiteral("compras.txt"), "leche\r\n"}},
                     1),
             qPrintable(m.error));
    QStringList typed;
    for (int round = 1; round <= 3; ++round) {
        m.a.closeMessages();
        m.b.closeMessages();
        QVERIFY2(m.a.showNote(QStringLiteral("leche")) && m.b.showNote(QStringLiteral("leche")),
                 qPrintable(m.report()));
        typed << QStringLiteral("manzanas%1").arg(round) << QStringLiteral("naranjas%1").arg(round);
        QVERIFY(m.a.x.type(typed[typed.size() - 2] + QLatin1Char(' ')));
        QVERIFY(m.b.x.type(typed.last() + QLatin1Char(' ')));
        QVERIFY(pressTogether({&m.a, &m.b}, QStringLiteral("ctrl+s")));
        QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    }
    QVERIFY(m.a.close());
    QVERIFY(m.b.close());
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    for (const QString &words : std::as_const(typed))
        QVERIFY2(m.a.keeps(words) || m.b.keeps(words),
                 qPrintable(words + QStringLiteral(" is nowhere:\n") + m.report()));
}

void TestSync::noteRenamedOnOneKeepsItsTabOnTheOther() {
    TwoMachines m;
    QVERIFY2(m.setUp({{QStringLiteral("notes"), "inicio\r\n"},
                      {QStringLiteral("compras.txt"), "leche\r\n"},
                      {QStringLiteral("zeta.txt"), "zeta\r\n"}}),
             qPrintable(m.error));
    // A renames "compras" with F2: the name shown selected, typed over.
    QVERIFY(m.a.showNote(QStringLiteral("compras")));
    QVERIFY(m.a.x.keys({QStringLiteral("F2")}));
    const unsigned long dialog =
        m.a.x.waitForWindow(QStringLiteral("Cambiar el nombre de la nota"), 10000);
    QVERIFY(dialog != 0);
    QVERIFY(waitFor([&] { return m.a.x.inputFocus() == dialog; }, 5000));
    QVERIFY(m.a.x.type(QStringLiteral("mercado")));
    QVERIFY(m.a.x.keys({QStringLiteral("Return")}));
    QVERIFY(waitFor([&] { return !m.a.x.isViewable(dialog); }, 5000));
    QVERIFY(waitFor([&] { return m.a.program.file(QStringLiteral("mercado.txt")) == "leche\r\n"; },
                    5000));
    QVERIFY(!QFile::exists(m.a.program.path(QStringLiteral("compras.txt"))));
    QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    QVERIFY(!QFile::exists(m.b.program.path(QStringLiteral("compras.txt"))));

    // On each machine the note keeps its place, the third tab, before
    // "zeta": a rename taken as a deletion and a new note would have put
    // "zeta" there and the new name last.
    for (Machine *machine : {&m.a, &m.b}) {
        const QString mark = machine == &m.a ? QStringLiteral(" A") : QStringLiteral(" B");
        QVERIFY(machine->click(QPoint(30, 12)));
        QVERIFY(machine->x.keys({QStringLiteral("ctrl+Tab"), QStringLiteral("ctrl+Tab")}));
        QVERIFY(machine->click(Editor));
        QVERIFY(machine->x.keys({QStringLiteral("ctrl+End")}));
        QVERIFY(machine->x.type(mark));
        const QByteArray expected =
            "leche" + QByteArray(machine == &m.a ? "" : " A") + mark.toUtf8() + "\r\n";
        QVERIFY2(machine->saveAs(QStringLiteral("mercado.txt"), expected), qPrintable(m.report()));
        QVERIFY2(m.waitUntilSettled(), qPrintable(m.report()));
    }
    QVERIFY(m.a.close());
    QVERIFY(m.b.close());
    for (const Machine *machine : {&m.a, &m.b}) {
        QCOMPARE(machine->program.file(QStringLiteral("mercado.txt")), QByteArray("leche A B\r\n"));
        QCOMPARE(machine->program.file(QStringLiteral("zeta.txt")), QByteArray("zeta\r\n"));
        QVERIFY(!QFile::exists(machine->program.path(QStringLiteral("compras.txt"))));
    }
}

QTEST_GUILESS_MAIN(TestSync)
#include "tst_e2e_sync.moc"
