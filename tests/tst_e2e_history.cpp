// The notes' history with the real program: an older version of a note,
// put in the history as the program itself would keep it, brought back
// with the keyboard alone, saved, and undone.
#include "e2eprogram.h"
#include "notehistory.h"

#include <QDateTime>
#include <QTest>

class TestEndToEndHistory : public QObject {
    Q_OBJECT
private slots:
    void olderVersionRestoredSavedAndUndone();
};

void TestEndToEndHistory::olderVersionRestoredSavedAndUndone() {
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    QVERIFY2(x.startWindowManager(), qPrintable(x.errorString()));
    InstalledProgram program;
    QVERIFY(program.install());
    QVERIFY(program.put(QStringLiteral("notes"), "hoy\r\n"));
    // The program's state folder, under the HOME it is given.
    const QString state = program.home.path() + QStringLiteral("/.local/state/quillet-notes");
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        qint64 at = now - 2 * 60 * NoteHistory::Minute;
        NoteHistory history(NoteHistory::databasePathFor(state, program.dir.path()),
                            [&at] { return at; }, {});
        QVERIFY(history.record(QStringLiteral("notes"), "pan\r\nhuevos",
                               NoteHistory::Origin::WrittenHere));
        at = now - 60 * NoteHistory::Minute;
        QVERIFY(history.record(QStringLiteral("notes"), "hoy", NoteHistory::Origin::WrittenHere));
    }

    program.start(x.displayName());
    const unsigned long window = x.waitForWindow(Title, 20000);
    QVERIFY2(window != 0, program.process.readAllStandardError().constData());
    QTRY_COMPARE_WITH_TIMEOUT(x.inputFocus(), window, 10000);

    QVERIFY(x.keys({QStringLiteral("ctrl+h")}));
    const unsigned long versions =
        x.waitForWindow(QStringLiteral("Versiones anteriores de «Inicio»"), 10000);
    QVERIFY2(versions != 0, program.process.readAllStandardError().constData());
    QTRY_VERIFY_WITH_TIMEOUT(x.keysReach(versions), 10000);
    // The newest is selected: one down is the older one, and Enter brings
    // it back.
    QVERIFY(x.keys({QStringLiteral("Down"), QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(versions), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(x.keysReach(window), 10000);
    QVERIFY(x.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")),
                              QByteArray("pan\r\nhuevos\r\n"), 10000);

    QVERIFY(x.keys({QStringLiteral("ctrl+z"), QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.file(QStringLiteral("notes")), QByteArray("hoy\r\n"), 10000);
}

QTEST_GUILESS_MAIN(TestEndToEndHistory)
#include "tst_e2e_history.moc"
