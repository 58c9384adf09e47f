// Every word the user had stays reachable, end to end, whatever other
// programs do to the folder: an editor that saves the note twice over
// unsaved typing, a sync tool that deletes the copy it made. What the
// program keeps is read from the folder and from its history, through the
// store's own reader.

#include "e2eprogram.h"
#include "notehistory.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>

namespace {

struct Program : InstalledProgram {
    // What another program does: the new content goes to a temporary file
    // of its own, which is then renamed over the note.
    bool save(const QString &name, const QByteArray &bytes) const {
        const QString temporary = path(QStringLiteral(".") + name + QStringLiteral(".tmp"));
        QFile f(temporary);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
        f.close();
        return std::rename(QFile::encodeName(temporary).constData(),
                           QFile::encodeName(path(name)).constData()) == 0;
    }

    QStringList notes() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    }
    // The notes whose file holds exactly `text`.
    QStringList holding(const QByteArray &text) const {
        QStringList names;
        const QStringList all = notes() << QStringLiteral("notes");
        for (const QString &name : all) {
            if (file(name) == text + "\r\n")
                names.append(name);
        }
        return names;
    }

    // The program's history, under the HOME it is given.
    QString database() const {
        return NoteHistory::databasePathFor(
            home.path() + QStringLiteral("/.local/state/quillet-notes"), dir.path());
    }
    // Whether a version of the note's file holds `text`, and came so.
    bool inHistory(const QString &fileName, const QByteArray &text,
                   std::optional<NoteHistory::Origin> origin = std::nullopt) const {
        NoteHistoryReader reader(database());
        for (const NoteHistoryReader::Version &version : reader.versions(fileName)) {
            if (reader.text(version.id) == text && (!origin || version.origin == *origin))
                return true;
        }
        return false;
    }
};

// Clicks the home note's tab, then into the editor, to the end of its text.
bool intoTheHomeNote(X11Session &x, unsigned long window) {
    const QRect client = x.geometry(window);
    return x.click(client.topLeft() + QPoint(30, 12)) &&
           x.click(client.topLeft() + QPoint(200, 200)) && x.keys({QStringLiteral("ctrl+End")});
}

bool close(X11Session &x, unsigned long window, Program &program) {
    return x.requestClose(window) && program.process.waitForFinished(10000) &&
           program.process.exitCode() == 0;
}

} // namespace

class TestEveryWord : public QObject {
    Q_OBJECT
private slots:
    void editorSavingTwiceOverUnsavedTyping();
    void syncCopyDeletedByTheTool_data();
    void syncCopyDeletedByTheTool();
};

// An editor with the note open saves it while the user has unsaved typing,
// then saves it again once the program has made the conflict note and
// written the user's text: the user's words are still in a note, and in the
// history.
void TestEveryWord::editorSavingTwiceOverUnsavedTyping() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    QVERIFY2(x.startWindowManager(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "uno\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);
    QVERIFY(intoTheHomeNote(x, window));
    QVERIFY(x.type(QStringLiteral(" mio")));

    QVERIFY(program.save(QStringLiteral("notes"), "suyo\r\n"));
    // The program's answer to the first save: the other's text in a note of
    // its own, the user's in the file.
    QTRY_COMPARE_WITH_TIMEOUT(program.notes().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("uno mio\r\n"),
                              10000);

    QVERIFY(program.save(QStringLiteral("notes"), "suyo, otra vez\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(program.holding("suyo, otra vez").size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(program.holding("uno mio"), QStringList{QStringLiteral("notes")},
                              10000);
    QVERIFY(program.inHistory(QStringLiteral("notes"), "uno mio"));
    QVERIFY(program.inHistory(QStringLiteral("notes"), "suyo"));
    QVERIFY(close(x, window, program));
    QCOMPARE(program.holding("uno mio"), QStringList{QStringLiteral("notes")});
    QCOMPARE(program.holding("suyo").size(), 1);
    QCOMPARE(program.holding("suyo, otra vez").size(), 1);
}

void TestEveryWord::syncCopyDeletedByTheTool_data() {
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QString>("copy");
    const QString ofUserNote = QStringLiteral("a.sync-conflict-20261226-014935-LXCK2AC.txt");
    const QString ofHomeNote = QStringLiteral("notes.sync-conflict-20261226-014935-LXCK2AC");
    QTest::newRow("arriving-while-running") << false << ofUserNote;
    QTest::newRow("present-at-the-start") << true << ofUserNote;
    QTest::newRow("home-note-copy-arriving") << false << ofHomeNote;
    QTest::newRow("home-note-copy-at-the-start") << true << ofHomeNote;
}

// A sync tool's copy of a note that the window shows is kept as it comes:
// when the tool deletes it, its text is still in the history, and the
// program does not bring the file back.
void TestEveryWord::syncCopyDeletedByTheTool() {
    QFETCH(bool, atStart);
    QFETCH(QString, copy);
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    QVERIFY2(x.startWindowManager(), qPrintable(x.errorString()));
    Program program;
    program.put(QStringLiteral("notes"), "inicio\r\n");
    program.put(QStringLiteral("a.txt"), "a\r\n");
    if (atStart)
        program.put(copy, "de la otra\r\n");
    const unsigned long window = launch(x, program);
    QVERIFY(window != 0);
    if (!atStart)
        QVERIFY(program.save(copy, "de la otra\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(program.inHistory(copy, "de la otra", NoteHistory::Origin::SyncCopy),
                             10000);
    // The tool prunes it.
    QVERIFY(QFile::remove(program.path(copy)));
    QVERIFY(close(x, window, program));
    QVERIFY(!QFile::exists(program.path(copy)));
    QVERIFY(program.inHistory(copy, "de la otra", NoteHistory::Origin::SyncCopy));
    NoteHistoryReader reader(program.database());
    QVERIFY(reader.notes().contains(copy));
}

QTEST_GUILESS_MAIN(TestEveryWord)
#include "tst_e2e_everyword.moc"
