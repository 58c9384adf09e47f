#include "formfixture.h"
#include "messagetexts.h"
#include "noteeditor.h"
#include "picturebox.h"
#include "tabstrip.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {

// Another program replaces a note through a temporary file and a rename.
void replace(const FormFixture &f, const QString &name, const QByteArray &bytes) {
    f.put(QStringLiteral(".otro.tmp"), bytes);
    QCOMPARE(std::rename(QFile::encodeName(f.path(QStringLiteral(".otro.tmp"))).constData(),
                         QFile::encodeName(f.path(name)).constData()),
             0);
}

// A window on note "b" (tab 4), with notes a, b, c.
struct NotesFixture : FormFixture {
    NotesFixture() {
        put(QStringLiteral("notes"), "inicio\r\n");
        for (const char *name : {"a", "b", "c"})
            put(QString::fromLatin1(name) + QStringLiteral(".txt"),
                QByteArray(name).toUpper() + "\r\n");
        start();
        form->show();
        form->TabStrip1->select(4);
        form->TabStrip1_Click();
    }
};

} // namespace

class TestOutsideChanges : public QObject {
    Q_OBJECT
private slots:
    void viewedNoteShowsTheNewTextWhereTheCursorWas();
    void shownNoteDeletedOutsideGivesWayToTheHomeNote();
    void tabsFollowAddedAndDeletedFiles();
    void editedNoteChangedOutsideKeepsBothTexts();
    void typingGoesOnThroughTheConflictNotice();
    void noteListFollowsOnTheSettingsTab();
    void linkedNoteFollowsItsFileElsewhere();
    void renameOutsideKeepsTheTab_data();
    void renameOutsideKeepsTheTab();
    void editedNoteRenamedOutsideKeepsTheUsersText();
};

void TestOutsideChanges::viewedNoteShowsTheNewTextWhereTheCursorWas() {
    NotesFixture f;
    Form1 &form = *f.form;
    replace(f, QStringLiteral("b.txt"), "B y mucho más\r\n");
    QTextCursor cursor = form.Text1->textCursor();
    cursor.setPosition(1);
    form.Text1->setTextCursor(cursor);
    form.session().takeOutsideChanges();
    QCOMPARE(form.Text1->text(), QStringLiteral("B y mucho más"));
    QCOMPARE(form.Text1->textCursor().position(), 1);
    // Still saved: what the editor shows is what the file holds.
    QVERIFY(form.Picture1->isHidden());
    QVERIFY(!form.Picture2->isHidden());
    QVERIFY(form.SaveAll());
    QCOMPARE(f.get(QStringLiteral("b.txt")), QByteArray("B y mucho más\r\n"));
    // A change taken in silently is not worth a message.
    QCoreApplication::processEvents();
    QVERIFY(f.messages.requests.isEmpty());
    QCOMPARE(barText(form), QString());
}

void TestOutsideChanges::shownNoteDeletedOutsideGivesWayToTheHomeNote() {
    NotesFixture f;
    Form1 &form = *f.form;
    QVERIFY(QFile::remove(f.path(QStringLiteral("b.txt"))));
    form.session().takeOutsideChanges();
    QCOMPARE(userNoteCaptions(form.TabStrip1),
             (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    QCOMPARE(form.notes().CurrentTab, qint16(1));
    QCOMPARE(form.TabStrip1->selectedIndex(), 1);
    QCOMPARE(form.Text1->text(), QStringLiteral("inicio"));
    QCOMPARE(form.noteText(4), QStringLiteral("C"));
    QTRY_VERIFY(!barText(form).isEmpty());
    QVERIFY(barText(form).contains(QStringLiteral("\nb")));
    // It only informs: no box asks for an answer.
    QVERIFY(f.messages.requests.isEmpty());
    QVERIFY(form.SaveAll());
    QVERIFY(!f.files().contains(QStringLiteral("b.txt")));
}

void TestOutsideChanges::tabsFollowAddedAndDeletedFiles() {
    NotesFixture f;
    Form1 &form = *f.form;
    f.put(QStringLiteral("nueva.txt"), "nueva\r\n");
    QVERIFY(QFile::remove(f.path(QStringLiteral("a.txt"))));
    form.session().takeOutsideChanges();
    QCOMPARE(userNoteCaptions(form.TabStrip1),
             (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("nueva")}));
    // The note shown moved down with its tab.
    QCOMPARE(form.notes().CurrentTab, qint16(3));
    QCOMPARE(form.TabStrip1->selectedIndex(), 3);
    QCOMPARE(form.Text1->text(), QStringLiteral("B"));
    QCOMPARE(form.noteText(5), QStringLiteral("nueva"));
    // One message for the whole look.
    QTRY_COMPARE(barText(form), MessageTexts::deletedOutside({QStringLiteral("a")}));
    QVERIFY(f.messages.requests.isEmpty());
}

void TestOutsideChanges::editedNoteChangedOutsideKeepsBothTexts() {
    NotesFixture f;
    Form1 &form = *f.form;
    form.session().setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(23, 59)); });
    form.Text1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.Text1, QStringLiteral(" mio"));
    replace(f, QStringLiteral("b.txt"), "suyo\r\n");
    form.session().takeOutsideChanges();
    const QString conflict = QStringLiteral("b (conflicto 2026-12-24 23.59)");
    QCOMPARE(
        userNoteCaptions(form.TabStrip1),
        (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), conflict}));
    QCOMPARE(form.Text1->text(), QStringLiteral("B mio"));
    QCOMPARE(f.get(QStringLiteral("b.txt")), QByteArray("B mio\r\n"));
    QCOMPARE(f.get(conflict + QStringLiteral(".txt")), QByteArray("suyo\r\n"));
    QTRY_VERIFY(!barText(form).isEmpty());
    QVERIFY(barText(form).contains(conflict));
    QVERIFY(barText(form).contains(QStringLiteral("«b»")));
    QCOMPARE(form.messageBar()->kind(), MessageBar::Kind::Information);
    QVERIFY(f.messages.requests.isEmpty());
}

void TestOutsideChanges::typingGoesOnThroughTheConflictNotice() {
    NotesFixture f;
    Form1 &form = *f.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Text1->setFocus();
    form.Text1->moveCursor(QTextCursor::End);
    // The keys go where the focus is, as a keyboard's would.
    const auto type = [](const QString &text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
    };
    type(QStringLiteral(" mio"));
    replace(f, QStringLiteral("b.txt"), "suyo\r\n");
    form.session().takeOutsideChanges();
    type(QStringLiteral(" y"));
    QTRY_VERIFY(!barText(form).isEmpty());
    // Space and Enter answered a message box and closed it unread.
    type(QStringLiteral(" mas"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    type(QStringLiteral("fin"));
    QCOMPARE(QApplication::focusWidget(), form.Text1);
    QVERIFY(f.messages.requests.isEmpty());
    QVERIFY(barText(form).contains(QStringLiteral("«b»")));
    QVERIFY(form.SaveAll());
    QCOMPARE(f.get(QStringLiteral("b.txt")), QByteArray("B mio y mas\r\nfin\r\n"));
    const QStringList captions = userNoteCaptions(form.TabStrip1);
    QCOMPARE(captions.size(), 4);
    QVERIFY2(captions[3].startsWith(QStringLiteral("b (conflicto ")), qPrintable(captions[3]));
    QCOMPARE(f.get(captions[3] + QStringLiteral(".txt")), QByteArray("suyo\r\n"));
}

void TestOutsideChanges::noteListFollowsOnTheSettingsTab() {
    NotesFixture f;
    Form1 &form = *f.form;
    form.TabStrip1->select(2);
    form.TabStrip1_Click();
    f.put(QStringLiteral("d.txt"), "d\r\n");
    form.session().takeOutsideChanges();
    QCOMPARE(form.Combo1->count(), 4);
    QCOMPARE(form.Combo1->itemText(3), QStringLiteral("d"));
    QCOMPARE(form.notes().CurrentTab, qint16(2));
}

void TestOutsideChanges::linkedNoteFollowsItsFileElsewhere() {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("/proyecto.txt");
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("uno\r\n");
    file.close();
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    QVERIFY(QFile::link(target, f.path(QStringLiteral("proyecto.txt"))));
    Form1 &form = f.start();
    form.TabStrip1->select(3);
    form.TabStrip1_Click();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("dos\r\n");
    file.close();
    form.session().takeOutsideChanges();
    QCOMPARE(form.Text1->text(), QStringLiteral("dos"));
}

namespace {

bool moveFile(const FormFixture &f, const QString &from, const QString &to) {
    return std::rename(QFile::encodeName(f.path(from)).constData(),
                       QFile::encodeName(f.path(to)).constData()) == 0;
}

} // namespace

void TestOutsideChanges::renameOutsideKeepsTheTab_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("text"); // the note's text after it, shown or not
    QTest::addColumn<bool>("kept");    // false: the note is gone, as a deletion
    QTest::newRow("mv-of-the-note-shown") << "mv"
                                          << "b"
                                          << "nuevo"
                                          << "B" << true;
    QTest::newRow("mv-of-a-note-never-shown") << "mv"
                                              << "a"
                                              << "nuevo"
                                              << "A" << true;
    QTest::newRow("delete-then-create-of-the-same-bytes") << "delete-create"
                                                          << "b"
                                                          << "nuevo"
                                                          << "B" << true;
    QTest::newRow("mv-then-a-change-takes-the-new-text") << "mv-change"
                                                         << "b"
                                                         << "nuevo"
                                                         << "B cambiada" << true;
    QTest::newRow("other-bytes-are-a-deletion-and-a-new-note") << "delete-create-other"
                                                               << "b"
                                                               << "nuevo"
                                                               << "" << false;
    QTest::newRow("mv-to-a-name-of-no-note-is-a-deletion") << "mv"
                                                           << "b"
                                                           << "b.bak"
                                                           << "" << false;
}

void TestOutsideChanges::renameOutsideKeepsTheTab() {
    QFETCH(QString, how);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, text);
    QFETCH(bool, kept);
    NotesFixture f;
    Form1 &form = *f.form;
    const int tab = from == QLatin1String("a") ? 3 : 4;
    QSignalSpy renamed(&form.session(), &NoteSession::noteRenamed);
    QSignalSpy added(&form.session(), &NoteSession::noteAdded);
    QSignalSpy removed(&form.session(), &NoteSession::noteRemoved);
    const NoteSession::NoteId note = form.noteOfTab(tab);
    const QString fromFile = from + QStringLiteral(".txt");
    const QString toFile = to.contains(QLatin1Char('.')) ? to : to + QStringLiteral(".txt");
    if (how.startsWith(QLatin1String("mv"))) {
        QVERIFY(moveFile(f, fromFile, toFile));
        if (how == QLatin1String("mv-change"))
            replace(f, toFile, "B cambiada\r\n"); // a new file under the new name
    } else {
        const QByteArray bytes = f.get(fromFile);
        QVERIFY(QFile::remove(f.path(fromFile)));
        f.put(toFile, how == QLatin1String("delete-create") ? bytes : QByteArray("otra\r\n"));
    }
    // What the watcher gathered within one pause is looked at in one go.
    form.session().takeOutsideChanges();

    if (!kept) {
        QCOMPARE(renamed.count(), 0);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!userNoteCaptions(form.TabStrip1).contains(from));
        QTRY_VERIFY(barText(form).contains(MessageTexts::deletedOutside({from})));
        return;
    }
    // One change: the same note, its tab where it was, under the new name.
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).value<NoteSession::NoteId>(), note);
    QCOMPARE(renamed.at(0).at(1).toString(), fromFile);
    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(form.TabStrip1->caption(tab), to);
    QCOMPARE(form.noteOfTab(tab), note);
    QCOMPARE(form.noteText(tab), text);
    QCOMPARE(form.notes().CurrentTab, qint16(4));
    if (tab == 4)
        QCOMPARE(form.Text1->text(), text);
    QTRY_COMPARE(barText(form), MessageTexts::renamedOutside(from, to));
    QCOMPARE(barText(form), QStringLiteral("«%1» se llama ahora «%2»").arg(from, to));
    // Nothing to write: the file under its new name is the note's.
    const QByteArray onDisk = f.get(toFile);
    QVERIFY(form.SaveAll());
    QCOMPARE(f.get(toFile), onDisk);
    QVERIFY(!QFile::exists(f.path(fromFile)));
}

void TestOutsideChanges::editedNoteRenamedOutsideKeepsTheUsersText() {
    NotesFixture f;
    Form1 &form = *f.form;
    form.Text1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.Text1, QStringLiteral(" y lo mio"));
    const int cursor = form.Text1->textCursor().position();
    QVERIFY(moveFile(f, QStringLiteral("b.txt"), QStringLiteral("nuevo.txt")));
    form.session().takeOutsideChanges();
    QCOMPARE(form.TabStrip1->caption(4), QStringLiteral("nuevo"));
    QCOMPARE(form.Text1->text(), QStringLiteral("B y lo mio"));
    QCOMPARE(form.Text1->textCursor().position(), cursor);
    QVERIFY(!form.Picture1->isHidden());
    QVERIFY(form.SaveAll());
    QCOMPARE(f.get(QStringLiteral("nuevo.txt")), QByteArray("B y lo mio\r\n"));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("b.txt"))));
}

QTEST_MAIN(TestOutsideChanges)
#include "tst_outsidechanges.moc"
