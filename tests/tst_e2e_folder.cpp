// The notes folder shared with other programs, end to end: another editor, a
// sync tool replacing files through a temporary and a rename, links and
// read-only files, while the real program runs.

#include "e2eprogram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Program : InstalledProgram {
    // What a sync tool does: the new content goes to a temporary file of
    // its own, which is then renamed over the note.
    bool sync(const QString &name, const QByteArray &bytes) const {
        const QString temporary =
            path(QStringLiteral(".syncthing.") + name + QStringLiteral(".tmp"));
        QFile f(temporary);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
        f.close();
        return std::rename(QFile::encodeName(temporary).constData(),
                           QFile::encodeName(path(name)).constData()) == 0;
    }

    // The same with the permissions the other machine's file has.
    bool sync(const QString &name, const QByteArray &bytes, mode_t mode) const {
        const QString temporary =
            path(QStringLiteral(".syncthing.") + name + QStringLiteral(".tmp"));
        QFile f(temporary);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() ||
            ::fchmod(f.handle(), mode) != 0)
            return false;
        f.close();
        return std::rename(QFile::encodeName(temporary).constData(),
                           QFile::encodeName(path(name)).constData()) == 0;
    }

    quint32 mode(const QString &name) const {
        struct stat info {};
        return ::lstat(QFile::encodeName(path(name)).constData(), &info) == 0
                   ? static_cast<quint32>(info.st_mode & 07777)
                   : 0;
    }

    QStringList notes() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    }
};

// The program's message bar, once it shows: the sign that it has taken in
// what changed. It only informs, so no window of its own opens for it, and it
// may stay while the user goes on.
bool told(X11Session &x, unsigned long window, unsigned int edge = InformationEdge) {
    return barShows(x, window, edge) && x.waitForWindow(Title, 0, window) == 0;
}

bool close(X11Session &x, unsigned long window, Program &program) {
    return x.requestClose(window) && program.process.waitForFinished(10000) &&
           program.process.exitCode() == 0;
}

// Clicks the first tab and moves `steps` tabs on with Ctrl+Tab (a click on
// a tab puts the keys in the note, where the arrows would move the cursor),
// then into the editor, to the end of its text.
bool goToTab(X11Session &x, unsigned long window, int steps) {
    const QRect client = x.geometry(window);
    if (!x.click(client.topLeft() + QPoint(30, 12)))
        return false;
    for (int i = 0; i < steps; ++i) {
        if (!x.keys({QStringLiteral("ctrl+Tab")}))
            return false;
    }
    return x.click(client.topLeft() + QPoint(200, 200)) && x.keys({QStringLiteral("ctrl+End")});
}

} // namespace

class TestSharedFolder : public QObject {
    Q_OBJECT
private slots:
    void viewedNoteTakesTheTextOnDisk();
    void syncOverAnEditedNoteKeepsBothTexts();
    void notesAddedAndDeletedOutside();
    void noteRenamedOutsideKeepsItsTab();
    void syncCopiesOfTheHomeNoteAreNotes_data();
    void syncCopiesOfTheHomeNoteAreNotes();
    void linkAndTargetAreOneNote();
    void readOnlyNoteIsLeftAsItIs();
    void burstOfAThousandChanges();
    void linkOutOfTheFolderIsNeverWritten();
    void noteOfA244ByteNameSaves();
    void newFilesFollowTheUmask();
};

void TestSharedFolder::viewedNoteTakesTheTextOnDisk() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "uno\r\n");
    program.put(QStringLiteral("vieja.txt"), "vieja\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // Another editor saves the home note shown; a deletion in the same
    // burst makes the program say something once it has looked.
    QVERIFY(program.sync(QStringLiteral("notes"), "dos\r\n"));
    QVERIFY(QFile::remove(program.path(QStringLiteral("vieja.txt"))));
    QVERIFY(told(x, window));
    // The editor holds the new text: typing goes on from it.
    QVERIFY(goToTab(x, window, 0));
    QVERIFY(x.type(QStringLiteral("!")));
    QVERIFY(close(x, window, program));
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("dos!\r\n"));
    QCOMPARE(program.notes(), QStringList());
}

void TestSharedFolder::syncOverAnEditedNoteKeepsBothTexts() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "uno\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(goToTab(x, window, 0));
    QVERIFY(x.type(QStringLiteral(" mio")));
    // The other machine's text arrives before this one's is saved.
    QVERIFY(program.sync(QStringLiteral("notes"), "suyo\r\n"));
    QVERIFY(told(x, window));
    const QStringList conflict = program.notes();
    QCOMPARE(conflict.size(), 1);
    QVERIFY2(conflict[0].startsWith(QStringLiteral("Inicio (conflicto ")), qPrintable(conflict[0]));
    QCOMPARE(program.file(conflict[0]), QByteArray("suyo\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("uno mio\r\n"),
                              5000);
    QVERIFY(close(x, window, program));
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("uno mio\r\n"));
    QCOMPARE(program.file(conflict[0]), QByteArray("suyo\r\n"));
}

void TestSharedFolder::notesAddedAndDeletedOutside() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "inicio\r\n");
    program.put(QStringLiteral("a.txt"), "a\r\n");
    program.put(QStringLiteral("b.txt"), "b\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(program.sync(QStringLiteral("c.txt"), "c\r\n"));
    QVERIFY(QFile::remove(program.path(QStringLiteral("a.txt"))));
    QVERIFY(told(x, window));
    // Tabs: Inicio, Ajustes, b, c.
    QVERIFY(goToTab(x, window, 3));
    QVERIFY(x.type(QStringLiteral("!")));
    QVERIFY(close(x, window, program));
    QCOMPARE(program.notes(), (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    QCOMPARE(program.file(QStringLiteral("c.txt")), QByteArray("c!\r\n"));
    QCOMPARE(program.file(QStringLiteral("b.txt")), QByteArray("b\r\n"));
}

void TestSharedFolder::noteRenamedOutsideKeepsItsTab() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "inicio\r\n");
    program.put(QStringLiteral("a.txt"), "a\r\n");
    program.put(QStringLiteral("b.txt"), "b\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // Tabs: Inicio, Ajustes, a, b. Typed into b, saved or not yet.
    QVERIFY(goToTab(x, window, 3));
    QVERIFY(x.type(QStringLiteral("!")));
    QCOMPARE(std::rename(QFile::encodeName(program.path(QStringLiteral("b.txt"))).constData(),
                         QFile::encodeName(program.path(QStringLiteral("nuevo.txt"))).constData()),
             0);
    QVERIFY(told(x, window));
    // The tab where b was is the note under its new name, and no tab came
    // at the end: typing there goes to nuevo.txt, and b.txt is not made again.
    QVERIFY(goToTab(x, window, 3));
    QVERIFY(x.type(QStringLiteral("?")));
    QVERIFY(close(x, window, program));
    QCOMPARE(program.notes(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("nuevo.txt")}));
    QCOMPARE(program.file(QStringLiteral("nuevo.txt")), QByteArray("b!?\r\n"));
    QCOMPARE(program.file(QStringLiteral("a.txt")), QByteArray("a\r\n"));
}

void TestSharedFolder::syncCopiesOfTheHomeNoteAreNotes_data() {
    QTest::addColumn<bool>("atStart");
    QTest::newRow("present-at-the-start") << true;
    QTest::newRow("arriving-while-running") << false;
}

void TestSharedFolder::syncCopiesOfTheHomeNoteAreNotes() {
    QFETCH(bool, atStart);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    const QString copy = QStringLiteral("notes.sync-conflict-20261226-014935-LXCK2AC");
    program.put(QStringLiteral("notes"), "inicio\r\n");
    if (atStart)
        program.put(copy, "de la otra\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    if (!atStart)
        QVERIFY(program.sync(copy, "de la otra\r\n"));
    // Named in the bar, whichever way it came.
    QVERIFY(told(x, window, atStart ? WarningEdge : InformationEdge));
    // Tabs: Inicio, Ajustes, the copy, which holds the other machine's text.
    QVERIFY(goToTab(x, window, 2));
    QVERIFY(x.type(QStringLiteral(" y la mia")));
    QVERIFY(close(x, window, program));
    QCOMPARE(program.file(copy), QByteArray("de la otra y la mia\r\n"));
    QCOMPARE(program.file(QStringLiteral("notes")), QByteArray("inicio\r\n"));
}

void TestSharedFolder::linkAndTargetAreOneNote() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "inicio\r\n");
    program.put(QStringLiteral("a.txt"), "a\r\n");
    QVERIFY(
        QFile::link(program.path(QStringLiteral("a.txt")), program.path(QStringLiteral("b.txt"))));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // The start-up message names the link that got no tab.
    QVERIFY(told(x, window, WarningEdge));
    QVERIFY(goToTab(x, window, 2));
    QVERIFY(x.type(QStringLiteral("!")));
    // One more to the right is no tab of the link: the strip ends at a.
    QVERIFY(close(x, window, program));
    QCOMPARE(program.file(QStringLiteral("a.txt")), QByteArray("a!\r\n"));
    QVERIFY(QFileInfo(program.path(QStringLiteral("b.txt"))).isSymLink());
    QCOMPARE(program.file(QStringLiteral("b.txt")), QByteArray("a!\r\n"));
}

void TestSharedFolder::readOnlyNoteIsLeftAsItIs() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "inicio\r\n");
    program.put(QStringLiteral("fija.txt"), "fija");
    QVERIFY(::chmod(QFile::encodeName(program.path(QStringLiteral("fija.txt"))).constData(),
                    0444) == 0);
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(goToTab(x, window, 2));
    QVERIFY(x.type(QStringLiteral("cambio")));
    QVERIFY(close(x, window, program));
    QCOMPARE(program.file(QStringLiteral("fija.txt")), QByteArray("fija"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(program.path(QStringLiteral("fija.txt"))).constData(), &info),
             0);
    QCOMPARE(info.st_mode & 07777, 0444u);
}

void TestSharedFolder::burstOfAThousandChanges() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "inicio\r\n");
    for (int i = 0; i < 1000; ++i)
        program.put(QStringLiteral("n%1.txt").arg(i, 4, 10, QLatin1Char('0')), "viejo\r\n");
    program.put(QStringLiteral("z.txt"), "z\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    for (int i = 0; i < 1000; ++i)
        QVERIFY(
            program.sync(QStringLiteral("n%1.txt").arg(i, 4, 10, QLatin1Char('0')), "nuevo\r\n"));
    QVERIFY(QFile::remove(program.path(QStringLiteral("z.txt"))));
    // One message for the whole burst, naming the deleted note.
    QVERIFY(told(x, window));
    QVERIFY(close(x, window, program));
    const QStringList notes = program.notes();
    QCOMPARE(notes.size(), 1000);
    for (const QString &name : notes)
        QCOMPARE(program.file(name), QByteArray("nuevo\r\n"));
}

void TestSharedFolder::linkOutOfTheFolderIsNeverWritten() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/.bashrc");
    const QByteArray secret = "export PATH=/usr/bin\n";
    {
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(secret) == secret.size());
    }
    program.put(QStringLiteral("notes"), "inicio\r\n");
    // A link made on another machine, carried here by the sync tool.
    QVERIFY(QFile::link(outside, program.path(QStringLiteral("fuera.txt"))));
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    // Typed into, then left for the home note, which saves.
    QVERIFY(goToTab(x, window, 2));
    QVERIFY(x.type(QStringLiteral("texto de la nota")));
    QVERIFY(goToTab(x, window, 0));
    QVERIFY(x.type(QStringLiteral("!")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("inicio!\r\n"),
                              5000);
    QVERIFY(close(x, window, program));
    QFile kept(outside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), secret);
    QVERIFY(QFileInfo(program.path(QStringLiteral("fuera.txt"))).isSymLink());
    // No copy of the outside file's text in the folder, where a sync tool
    // would carry it on.
    for (const QString &name : QDir(program.dir.path()).entryList(QDir::Files | QDir::Hidden)) {
        if (!QFileInfo(program.path(name)).isSymLink())
            QVERIFY2(!program.file(name).contains(secret.trimmed()), qPrintable(name));
    }
    QCOMPARE(program.notes(), QStringList{QStringLiteral("fuera.txt")});
}

void TestSharedFolder::noteOfA244ByteNameSaves() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    const QString name = QString(240, QLatin1Char('n')) + QStringLiteral(".txt");
    program.put(QStringLiteral("notes"), "inicio\r\n");
    program.put(name, "larga\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(goToTab(x, window, 2));
    QVERIFY(x.type(QStringLiteral("!")));
    QVERIFY(goToTab(x, window, 0));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(name), QByteArray("larga!\r\n"), 5000);
    QVERIFY(close(x, window, program));
    QCOMPARE(program.file(name), QByteArray("larga!\r\n"));
    QCOMPARE(program.notes(), QStringList{name});
}

void TestSharedFolder::newFilesFollowTheUmask() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    Program program;
    program.process.setChildProcessModifier([] { ::umask(077); });
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QVERIFY(goToTab(x, window, 0));
    QVERIFY(x.type(QStringLiteral("uno")));
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("uno\r\n"), 5000);
    // A conflict makes one more file; the note the other machine sent keeps
    // the permissions it came with when it is written again.
    QVERIFY(x.type(QStringLiteral(" mio")));
    QVERIFY(program.sync(QStringLiteral("notes"), "suyo\r\n", 0640));
    QVERIFY(told(x, window));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("uno mio\r\n"),
                              5000);
    QVERIFY(close(x, window, program));
    const QStringList conflict = program.notes();
    QCOMPARE(conflict.size(), 1);
    for (const QString &name :
         {conflict[0], QStringLiteral("notes.ini"), QStringLiteral(".quillet-notes.lock")})
        QCOMPARE(program.mode(name), 0600u);
    QCOMPARE(program.mode(QStringLiteral("notes")), 0640u);
}

QTEST_GUILESS_MAIN(TestSharedFolder)
#include "tst_e2e_folder.moc"
