#include "formfixture.h"
#include "noteeditor.h"
#include "picturebox.h"
#include "tabstrip.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <sys/mount.h>

namespace {

// Types at the end of the note in the editor, as the user goes on writing.
void typeAtTheEnd(Form1 &form, const QString &text) {
    QTest::keyClick(form.Text1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form.Text1, text);
}

bool savePending(Form1 &form) {
    const auto *timer = form.findChild<QTimer *>(QStringLiteral("pauseSave"));
    return timer && timer->isActive();
}

// The rescue copies made, by the note's part of their name, with their bytes.
QMap<QString, QByteArray> rescued(const FormFixture &f) {
    QMap<QString, QByteArray> copies;
    const QRegularExpression name(
        QStringLiteral("^(.*) \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.txt$"));
    const QDir dir(f.rescueDirectory());
    for (const QString &file : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file);
        if (!match.hasMatch())
            continue;
        QFile copy(dir.filePath(file));
        copies.insert(match.captured(1), copy.open(QIODevice::ReadOnly) ? copy.readAll() : "?");
    }
    return copies;
}

// Replaces a file of the program directory by a directory, which no one,
// root included, can write as a file.
bool makeUnwritable(const FormFixture &f, const QString &name) {
    QFile::remove(f.path(name));
    return QDir(f.dir.path()).mkdir(name);
}

} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT
private slots:
    void pauseInTypingSaves();
    void pauseSaveThatFailsStaysUnsaved();
    void fullDiskIsSaidOnceAndThenCleared();
    void saveIsPendingOnlyAfterTyping_data();
    void saveIsPendingOnlyAfterTyping();
    void onlyTypingEndsTheCommit_data();
    void onlyTypingEndsTheCommit();
    void sessionEndSavesAndNeverAsks_data();
    void sessionEndSavesAndNeverAsks();
    void nextStartTellsWhereTheTextIs_data();
    void nextStartTellsWhereTheTextIs();
    void saveBeforeExitKeepsTheWindow();
    void sessionManagerCheckpointKeepsTheWindow();
    void sessionManagerLogoutNeverAsks_data();
    void sessionManagerLogoutNeverAsks();
};

void TestSessionEnd::pauseInTypingSaves() {
    FormFixture f;
    f.timings.pauseBeforeSaveMs = 500;
    f.put(QStringLiteral("notes"), "viejo\r\n");
    Form1 &form = f.start();
    typeAtTheEnd(form, QStringLiteral(" y nuevo"));
    // Not while the user is still typing.
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("viejo\r\n"));
    QVERIFY(!form.Picture1->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(f.get(QStringLiteral("notes")), QByteArray("viejo y nuevo\r\n"),
                              10000);
    // The file is in place on the store's thread before the window hears
    // that the save is done.
    QTRY_VERIFY(form.Picture1->isHidden());
    QVERIFY(!form.Picture2->isHidden());
    QCOMPARE(form.noteText(1), QStringLiteral("viejo y nuevo"));
}

void TestSessionEnd::pauseSaveThatFailsStaysUnsaved() {
    FormFixture f;
    f.timings.pauseBeforeSaveMs = 500;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("rota.txt")));
    Form1 &form = f.start();
    form.session().addNote(QStringLiteral("rota"));
    QTest::keyClicks(form.Text1, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(f.get(QStringLiteral("notes")), QByteArray("x\r\n"), 10000);
    QTRY_VERIFY(form.Picture1->toolTip().contains(QStringLiteral("rota.txt")));
    QVERIFY(!form.Picture1->isHidden());
    QVERIFY(form.Picture2->isHidden());
}

void TestSessionEnd::fullDiskIsSaidOnceAndThenCleared() {
    FormFixture f;
    f.timings.pauseBeforeSaveMs = 100;
    f.timings.retryFailedSaveMs = 200;
    // The program directory is a small disk of its own.
    const QByteArray disk = QFile::encodeName(f.dir.path());
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=512k,mode=0700") != 0)
        QSKIP("a small file system cannot be mounted here (that needs root)");
    const auto unmount = qScopeGuard([&] {
        f.form.reset();
        ::umount2(disk.constData(), MNT_DETACH);
    });
    f.put(QStringLiteral("notes"), "inicio\r\n");
    Form1 &form = f.start();
    QSignalSpy saves(&form.session(), &NoteSession::saved);

    QFile filler(f.path(QStringLiteral(".relleno")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    typeAtTheEnd(form, QStringLiteral(" y lleno"));
    const QString full = QStringLiteral("No se pueden guardar la nota «Inicio» ni los ajustes de "
                                        "la ventana (notes.ini): el disco está lleno.");
    QTRY_VERIFY2_WITH_TIMEOUT(form.messageBar()->text().contains(full),
                              qPrintable(form.messageBar()->text() + form.Picture1->toolTip()),
                              10000);
    QCOMPARE(form.messageBar()->kind(), MessageBar::Kind::Warning);
    QVERIFY(!form.Picture1->isHidden());
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("inicio\r\n"));

    // Typing on says nothing more while the disk stays full.
    const qsizetype failed = saves.count();
    typeAtTheEnd(form, QStringLiteral(" otra vez"));
    QTRY_VERIFY_WITH_TIMEOUT(saves.count() > failed, 10000);
    QCOMPARE(form.messageBar()->text().count(QStringLiteral("No se pueden guardar")), 1);
    QVERIFY(!form.Picture1->isHidden());

    // Room again: the save is tried again by itself, says so, and the
    // floppy is clear.
    QVERIFY(filler.remove());
    QTRY_COMPARE_WITH_TIMEOUT(f.get(QStringLiteral("notes")),
                              QByteArray("inicio y lleno otra vez\r\n"), 10000);
    QTRY_VERIFY(form.messageBar()->text().endsWith(QStringLiteral("Se han guardado las notas")));
    QVERIFY(form.Picture1->isHidden());
}

void TestSessionEnd::saveIsPendingOnlyAfterTyping_data() {
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("pending");
    QTest::newRow("start-up-loads-without-arming") << QStringLiteral("start") << false;
    QTest::newRow("typing-arms") << QStringLiteral("type") << true;
    QTest::newRow("tab-switch-saved-already") << QStringLiteral("switch") << false;
    QTest::newRow("indicator-click-saved-already") << QStringLiteral("click") << false;
}

void TestSessionEnd::saveIsPendingOnlyAfterTyping() {
    QFETCH(QString, after);
    QFETCH(bool, pending);
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    f.put(QStringLiteral("nota.txt"), "de usuario\r\n");
    f.put(QStringLiteral("notes.ini"), " 6000  4500  0 \r\n");
    Form1 &form = f.start();
    if (after != QLatin1String("start"))
        QTest::keyClicks(form.Text1, QStringLiteral("mas"));
    if (after == QLatin1String("switch"))
        userSelects(form, 3);
    if (after == QLatin1String("click"))
        form.Picture1_Click();
    QCOMPARE(savePending(form), pending);
}

void TestSessionEnd::onlyTypingEndsTheCommit_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("typed");
    QTest::newRow("typing-arms-and-ends-the-commit") << QStringLiteral("type") << true;
    QTest::newRow("tab-switch-is-no-typing") << QStringLiteral("switch") << false;
    QTest::newRow("text-replaced-by-its-file-is-no-typing") << QStringLiteral("replaced") << false;
    QTest::newRow("note-deleted-outside-is-no-typing") << QStringLiteral("deleted") << false;
}

void TestSessionEnd::onlyTypingEndsTheCommit() {
    QFETCH(QString, change);
    QFETCH(bool, typed);
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    f.put(QStringLiteral("nota.txt"), "de usuario\r\n");
    f.put(QStringLiteral("otra.txt"), "otra\r\n");
    f.put(QStringLiteral("notes.ini"), " 6000  4500  0 \r\n");
    Form1 &form = f.start();
    userSelects(form, 3);
    form.commitSession();
    QVERIFY(form.session().committed());
    QVERIFY(!savePending(form));
    QVERIFY(form.Picture1->isHidden());

    // The editor tells of every change, the program's own too.
    QSignalSpy changes(form.Text1, &QPlainTextEdit::textChanged);
    if (change == QLatin1String("type")) {
        QTest::keyClicks(form.Text1, QStringLiteral("mas"));
    } else if (change == QLatin1String("switch")) {
        userSelects(form, 4);
        QCOMPARE(form.Text1->text(), QStringLiteral("otra"));
    } else if (change == QLatin1String("replaced")) {
        // Written beside it and renamed over it, as an editor saves.
        f.put(QStringLiteral(".otro.tmp"), "de fuera\r\n");
        QCOMPARE(std::rename(QFile::encodeName(f.path(QStringLiteral(".otro.tmp"))).constData(),
                             QFile::encodeName(f.path(QStringLiteral("nota.txt"))).constData()),
                 0);
        form.session().takeOutsideChanges();
        QCOMPARE(form.Text1->text(), QStringLiteral("de fuera"));
    } else if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(f.path(QStringLiteral("nota.txt"))));
        form.session().takeOutsideChanges();
        QCOMPARE(form.Text1->text(), QStringLiteral("inicio"));
    }
    QVERIFY(changes.count() > 0);
    QCOMPARE(savePending(form), typed);
    QCOMPARE(form.session().committed(), !typed);
    QCOMPARE(form.Picture1->isHidden(), !typed);
}

void TestSessionEnd::sessionEndSavesAndNeverAsks_data() {
    QTest::addColumn<QString>("unwritable");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QString>("rescuedNote");

    QTest::newRow("everything-written-nothing-rescued")
        << QString() << 1 << QByteArray("inicio tecleado\r\n") << QString();
    QTest::newRow("home-note-rescued-under-its-tab")
        << QStringLiteral("notes") << 1 << QByteArray("<dir>") << QStringLiteral("Inicio");
    QTest::newRow("user-note-rescued-under-its-name")
        << QStringLiteral("Compras.txt") << 3 << QByteArray("<dir>") << QStringLiteral("Compras");
    QTest::newRow("settings-file-is-no-text-to-rescue")
        << QStringLiteral("notes.ini") << 1 << QByteArray("inicio tecleado\r\n") << QString();
}

void TestSessionEnd::sessionEndSavesAndNeverAsks() {
    QFETCH(QString, unwritable);
    QFETCH(int, tab);
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, rescuedNote);

    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    f.put(QStringLiteral("Compras.txt"), "pan\r\n");
    f.put(QStringLiteral("notes.ini"), " 6000  4500  0 \r\n");
    Form1 &form = f.start();
    QVERIFY(shown(form));
    if (tab != 1)
        userSelects(form, tab);
    typeAtTheEnd(form, QStringLiteral(" tecleado"));
    if (!unwritable.isEmpty())
        QVERIFY(makeUnwritable(f, unwritable));
    // The user would answer "keep it open"; the session's end must not ask.
    f.messages.fallback = MessageBoxes::Answer::No;
    QSignalSpy closed(&form, &Form1::closed);

    form.endSession();

    QCOMPARE(closed.count(), 1);
    QVERIFY(f.messages.requests.isEmpty());
    QVERIFY(form.isHidden());
    const QString file = tab == 1 ? QStringLiteral("notes") : QStringLiteral("Compras.txt");
    QCOMPARE(QFileInfo(f.path(file)).isDir() ? QByteArray("<dir>") : f.get(file), onDisk);
    const QByteArray typed = tab == 1 ? "inicio tecleado\r\n" : "pan tecleado\r\n";
    QMap<QString, QByteArray> expected;
    if (!rescuedNote.isEmpty())
        expected.insert(rescuedNote, typed);
    QCOMPARE(rescued(f), expected);

    // A second request, as a second signal would make, changes nothing.
    form.endSession();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(rescued(f), expected);
}

void TestSessionEnd::nextStartTellsWhereTheTextIs_data() {
    QTest::addColumn<bool>("closedByTheUser");
    QTest::newRow("closed-notice-is-told-once") << true;
    QTest::newRow("notice-standing-at-the-session-end-tells-again") << false;
}

void TestSessionEnd::nextStartTellsWhereTheTextIs() {
    QFETCH(bool, closedByTheUser);
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    {
        Form1 &form = f.start();
        typeAtTheEnd(form, QStringLiteral(" a salvo"));
        QVERIFY(makeUnwritable(f, QStringLiteral("notes")));
        form.endSession();
    }
    const QStringList copies = QDir(f.rescueDirectory()).entryList({QStringLiteral("Inicio *")});
    QCOMPARE(copies.size(), 1);
    QVERIFY(QDir(f.dir.path()).rmdir(QStringLiteral("notes")));

    f.form.reset();
    f.instance.reset();
    Form1 &next = f.start();
    QVERIFY(f.loaded);
    QCOMPARE(barText(next), QString());
    next.show();
    QTRY_VERIFY(!barText(next).isEmpty());
    const QString notice = barText(next);
    QCOMPARE(next.messageBar()->kind(), MessageBar::Kind::Warning);
    // The paths can be copied into a file manager.
    QVERIFY(next.messageBar()->selectable());
    QVERIFY2(notice.contains(f.rescueDirectory() + QLatin1Char('/') + copies[0]),
             qPrintable(notice));
    QVERIFY(notice.contains(QStringLiteral("a salvo")));
    QVERIFY(f.messages.requests.isEmpty());

    // Told once the user closes it; a session that ends while it stands
    // tells again. The copy stays either way.
    if (closedByTheUser)
        next.messageBar()->closeButton()->click();
    else
        next.endSession();
    f.form.reset();
    f.instance.reset();
    Form1 &third = f.start();
    QCOMPARE(third.rescueNotice().isEmpty(), closedByTheUser);
    QVERIFY(QFileInfo::exists(f.rescueDirectory() + QLatin1Char('/') + copies[0]));
}

void TestSessionEnd::saveBeforeExitKeepsTheWindow() {
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    Form1 &form = f.start();
    QVERIFY(shown(form));
    typeAtTheEnd(form, QStringLiteral("!"));
    QSignalSpy closed(&form, &Form1::closed);
    form.saveBeforeExit();
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("inicio!\r\n"));
    QCOMPARE(closed.count(), 0);
    QVERIFY(f.messages.requests.isEmpty());
}

void TestSessionEnd::sessionManagerCheckpointKeepsTheWindow() {
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    Form1 &form = f.start();
    QVERIFY(shown(form));
    typeAtTheEnd(form, QStringLiteral(" guardado"));
    QSignalSpy closed(&form, &Form1::closed);
    form.commitSession();
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("inicio guardado\r\n"));
    QCOMPARE(closed.count(), 0);
    QVERIFY(form.isVisible());
    QVERIFY(f.messages.requests.isEmpty());

    // The session went on; a failed close asks again as ever.
    QVERIFY(makeUnwritable(f, QStringLiteral("notes")));
    QTest::keyClicks(form.Text1, QStringLiteral("!"));
    f.messages.answers = {MessageBoxes::Answer::No};
    QVERIFY(!form.close());
    QCOMPARE(f.messages.requests.size(), 1);
}

void TestSessionEnd::sessionManagerLogoutNeverAsks_data() {
    QTest::addColumn<bool>("writable");
    QTest::newRow("saved-and-closed") << true;
    QTest::newRow("unwritable-rescued-once-and-closed") << false;
}

void TestSessionEnd::sessionManagerLogoutNeverAsks() {
    QFETCH(bool, writable);
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    Form1 &form = f.start();
    QVERIFY(shown(form));
    typeAtTheEnd(form, QStringLiteral(" al salir"));
    if (!writable)
        QVERIFY(makeUnwritable(f, QStringLiteral("notes")));
    QSignalSpy closed(&form, &Form1::closed);
    f.messages.fallback = MessageBoxes::Answer::No;

    form.commitSession();
    // The session manager's "die": Qt sends the application a Quit event.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    // However Qt ends the program then, the window may close, but never asks.
    form.close();

    QVERIFY(f.messages.requests.isEmpty());
    QCOMPARE(closed.count(), 1);
    if (writable) {
        QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("inicio al salir\r\n"));
        QVERIFY(rescued(f).isEmpty());
    } else {
        QCOMPARE(rescued(f),
                 (QMap<QString, QByteArray>{{QStringLiteral("Inicio"), "inicio al salir\r\n"}}));
    }
}

QTEST_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
