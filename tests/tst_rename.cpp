#include "formfixture.h"
#include "messagetexts.h"
#include "noteeditor.h"
#include "notehistory.h"
#include "noterenamer.h"
#include "picturebox.h"
#include "renamedialog.h"
#include "tabstrip.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A shown, active window over notes "compras" (tab 3) and "viaje" (tab 4),
// on "compras".
struct RenameFixture : FormFixture {
    RenameFixture() {
        put(QStringLiteral("notes"), "inicio\r\n");
        put(QStringLiteral("compras.txt"), "pan\r\nleche\r\n");
        put(QStringLiteral("viaje.txt"), "billetes\r\n");
        put(QStringLiteral("notes.ini"), " 9375  8850  0 \r\n");
        start();
        form->show();
        form->activateWindow();
        active = QTest::qWaitForWindowActive(form.get());
        form->TabStrip1->select(3);
        form->TabStrip1_Click();
        form->Text1->setFocus();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, key, modifiers);
    }
    bool active = false;
};

// Runs `act` on the first modal window of type T once it is up, from
// inside its modal loop; gives up after a few seconds, so a window that
// never comes fails the test instead of hanging it. The wait ends with
// `owner`, so that none outlives its test.
template <typename T> void whenShown(QObject *owner, std::function<void(T *)> act) {
    auto *timer = new QTimer(owner);
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, tries] {
        T *window = nullptr;
        if (QWidget *modal = QApplication::activeModalWidget())
            window = qobject_cast<T *>(modal);
        if (!window)
            window = qobject_cast<T *>(QApplication::activePopupWidget());
        if (!window && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (window)
            act(window);
    });
    timer->start();
}

// Types `name` into the rename window and presses Enter; then, if the
// window is still up (the name was refused), Esc.
void answerWith(QObject *owner, const QString &name, bool *asked = nullptr,
                QString *shown = nullptr) {
    whenShown<RenameDialog>(owner, [=](RenameDialog *dialog) {
        if (asked)
            *asked = true;
        if (shown)
            *shown = dialog->windowTitle() + QLatin1Char('|') + dialog->nameField()->text() +
                     QLatin1Char('|') + dialog->nameField()->selectedText() + QLatin1Char('|') +
                     dialog->nameField()->accessibleName();
        QTest::keyClicks(dialog->nameField(), name);
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        if (dialog->isVisible())
            QTest::keyClick(dialog->nameField(), Qt::Key_Escape);
    });
}

} // namespace

class TestRename : public QObject {
    Q_OBJECT
private slots:
    void f2RenamesTheFileInPlace();
    void renameKeepsUnsavedEditsAndTheCursor();
    void refusedNameLeavesTheNoteAsItWas_data();
    void refusedNameLeavesTheNoteAsItWas();
    void escapeChangesNothing();
    void homeNoteAndSettingsHaveNoNameToChange_data();
    void homeNoteAndSettingsHaveNoNameToChange();
    void tabMenuOffersTheRenameForUserNotesOnly();
    void ownRenameIsNoOutsideChange();
    void newNameSurvivesARestart();
    void noteNeverSavedIsRenamedBeforeItsFileExists();
    void historyFollowsTheRename_data();
    void historyFollowsTheRename();
};

void TestRename::f2RenamesTheFileInPlace() {
    RenameFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    const QDateTime modified =
        QFileInfo(f.path(QStringLiteral("compras.txt"))).fileTime(QFile::FileModificationTime);
    const QStringList filesBefore = f.files();
    QSignalSpy renamed(&form.session(), &NoteSession::noteRenamed);
    QString shown;
    answerWith(f.form.get(), QStringLiteral("mercado"), nullptr, &shown);
    f.press(Qt::Key_F2);
    // The window as the user meets it: its title, the current name selected.
    QCOMPARE(shown, QStringLiteral("Cambiar el nombre de la nota|compras|compras|Nuevo nombre"));
    QCOMPARE(userNoteCaptions(form.TabStrip1),
             (QStringList{QStringLiteral("mercado"), QStringLiteral("viaje")}));
    QCOMPARE(form.TabStrip1->selectedIndex(), 3);
    QCOMPARE(form.Text1->text(), QStringLiteral("pan\r\nleche"));
    // A screen reader names the note by its new name.
    QCOMPARE(form.Text1->accessibleName(), QStringLiteral("Texto de la nota «mercado»"));
    // One rename: the same file, bytes and all, and no other file.
    QCOMPARE(f.get(QStringLiteral("mercado.txt")), QByteArray("pan\r\nleche\r\n"));
    QCOMPARE(QFileInfo(f.path(QStringLiteral("mercado.txt"))).fileTime(QFile::FileModificationTime),
             modified);
    QStringList expected = filesBefore;
    expected.replace(expected.indexOf(QStringLiteral("compras.txt")),
                     QStringLiteral("mercado.txt"));
    expected.sort();
    QStringList now = f.files();
    now.sort();
    QCOMPARE(now, expected);
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("compras.txt"));
    QTRY_VERIFY(form.Text1->hasFocus());
    QVERIFY(f.messages.requests.isEmpty());
}

void TestRename::renameKeepsUnsavedEditsAndTheCursor() {
    RenameFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    form.Text1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.Text1, QStringLiteral(" y huevos"));
    const int cursor = form.Text1->textCursor().position();
    QVERIFY(!form.Picture1->isHidden());
    answerWith(f.form.get(), QStringLiteral("mercado"));
    f.press(Qt::Key_F2);
    QCOMPARE(form.TabStrip1->caption(3), QStringLiteral("mercado"));
    QCOMPARE(form.Text1->text(), QStringLiteral("pan\r\nleche y huevos"));
    QCOMPARE(form.Text1->textCursor().position(), cursor);
    // Still to be saved, and saved under the new name alone.
    QVERIFY(!form.Picture1->isHidden());
    QCOMPARE(f.get(QStringLiteral("mercado.txt")), QByteArray("pan\r\nleche\r\n"));
    QVERIFY(form.SaveAll());
    QCOMPARE(f.get(QStringLiteral("mercado.txt")), QByteArray("pan\r\nleche y huevos\r\n"));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("compras.txt"))));
}

void TestRename::refusedNameLeavesTheNoteAsItWas_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("taken-by-another-note")
        << "viaje" << MessageTexts::nameRefusal(NoteSession::Refusal::Taken, "viaje");
    QTest::newRow("blank") << "   "
                           << MessageTexts::nameRefusal(NoteSession::Refusal::Blank, "   ");
    QTest::newRow("slash") << "a/b"
                           << MessageTexts::nameRefusal(NoteSession::Refusal::Slash, "a/b");
    QTest::newRow("leading-dot") << ".oculta"
                                 << MessageTexts::nameRefusal(NoteSession::Refusal::LeadingDot,
                                                              ".oculta");
    const QString tooLong(300, QLatin1Char('x'));
    QTest::newRow("too-long") << tooLong
                              << MessageTexts::nameRefusal(NoteSession::Refusal::TooLong, tooLong);
    // The file of no note in the folder is never replaced.
    QTest::newRow("file-in-the-way")
        << "ajeno" << MessageTexts::nameRefusal(NoteSession::Refusal::FileInTheWay, "ajeno");
}

void TestRename::refusedNameLeavesTheNoteAsItWas() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    RenameFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    QDir().mkdir(f.path(QStringLiteral("ajeno.txt")));
    const QStringList filesBefore = f.files();
    bool asked = false;
    answerWith(f.form.get(), name, &asked);
    // The refusal comes while the rename window is up; the name stays in it.
    f.messages.answers.append(MessageBoxes::Answer::Ok);
    f.press(Qt::Key_F2);
    QVERIFY(asked);
    QCOMPARE(f.messages.requests.size(), 1);
    QCOMPARE(f.messages.requests[0].text, message);
    QCOMPARE(f.messages.requests[0].title, Form1::Caption);
    QCOMPARE(userNoteCaptions(form.TabStrip1),
             (QStringList{QStringLiteral("compras"), QStringLiteral("viaje")}));
    QCOMPARE(f.files(), filesBefore);
    QCOMPARE(f.get(QStringLiteral("compras.txt")), QByteArray("pan\r\nleche\r\n"));
    QCOMPARE(f.get(QStringLiteral("viaje.txt")), QByteArray("billetes\r\n"));
    QCOMPARE(form.Text1->text(), QStringLiteral("pan\r\nleche"));
}

void TestRename::escapeChangesNothing() {
    RenameFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    bool asked = false;
    whenShown<RenameDialog>(f.form.get(), [&](RenameDialog *dialog) {
        asked = true;
        QTest::keyClicks(dialog->nameField(), QStringLiteral("otra"));
        QTest::keyClick(dialog->nameField(), Qt::Key_Escape);
    });
    f.press(Qt::Key_F2);
    QVERIFY(asked);
    QCOMPARE(form.TabStrip1->caption(3), QStringLiteral("compras"));
    QVERIFY(QFile::exists(f.path(QStringLiteral("compras.txt"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("otra.txt"))));
}

void TestRename::homeNoteAndSettingsHaveNoNameToChange_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("home-note") << 1;
    QTest::newRow("settings") << 2;
}

void TestRename::homeNoteAndSettingsHaveNoNameToChange() {
    QFETCH(int, tab);
    RenameFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    form.TabStrip1->select(tab);
    form.TabStrip1_Click();
    bool asked = false;
    whenShown<RenameDialog>(f.form.get(), [&](RenameDialog *dialog) {
        asked = true;
        dialog->reject();
    });
    // A rename window would be up, and answered, before the key returns.
    f.press(Qt::Key_F2);
    QVERIFY(!asked);
    QCOMPARE(form.TabStrip1->caption(1), QStringLiteral("Inicio"));
    QVERIFY(QFile::exists(f.path(QStringLiteral("notes"))));
}

void TestRename::tabMenuOffersTheRenameForUserNotesOnly() {
    RenameFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    // The menu of each tab: the item's state, then the rename it starts.
    QStringList states;
    for (const int tab : {1, 2, 4}) {
        whenShown<QMenu>(f.form.get(), [&states, &f](QMenu *menu) {
            const QList<QAction *> actions = menu->actions();
            QAction *rename = actions.isEmpty() ? nullptr : actions.first();
            states.append(rename && rename->text() == NoteRenamer::MenuText
                              ? (rename->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"))
                              : QStringLiteral("none"));
            if (rename && rename->isEnabled()) {
                answerWith(f.form.get(), QStringLiteral("viaje largo"));
                rename->trigger();
            }
            menu->close();
        });
        const QPoint where = form.TabStrip1->tabRect(tab).center();
        emit form.TabStrip1->customContextMenuRequested(where);
    }
    QTRY_COMPARE(userNoteCaptions(form.TabStrip1).join(QLatin1Char(',')),
                 QStringLiteral("compras,viaje largo"));
    QCOMPARE(states,
             (QStringList{QStringLiteral("off"), QStringLiteral("off"), QStringLiteral("on")}));
    QCOMPARE(form.TabStrip1->caption(4), QStringLiteral("viaje largo"));
    QCOMPARE(f.get(QStringLiteral("viaje largo.txt")), QByteArray("billetes\r\n"));
    // The tab shown stays the one shown.
    QCOMPARE(form.TabStrip1->selectedIndex(), 3);
}

void TestRename::ownRenameIsNoOutsideChange() {
    RenameFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    QSignalSpy renamed(&form.session(), &NoteSession::noteRenamed);
    QSignalSpy added(&form.session(), &NoteSession::noteAdded);
    QSignalSpy removed(&form.session(), &NoteSession::noteRemoved);
    answerWith(f.form.get(), QStringLiteral("mercado"));
    f.press(Qt::Key_F2);
    QCOMPARE(renamed.count(), 1);
    // The watcher saw the rename; looking at it changes nothing.
    QTRY_VERIFY(!QFile::exists(f.path(QStringLiteral("compras.txt"))));
    form.session().takeOutsideChanges();
    QVERIFY(form.SaveAll());
    QCoreApplication::processEvents();
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(barText(form), QString());
    QCOMPARE(userNoteCaptions(form.TabStrip1),
             (QStringList{QStringLiteral("mercado"), QStringLiteral("viaje")}));
}

void TestRename::newNameSurvivesARestart() {
    QString directory;
    QTemporaryDir kept;
    {
        RenameFixture f;
        QVERIFY(f.active);
        answerWith(f.form.get(), QStringLiteral("mercado"));
        f.press(Qt::Key_F2);
        f.form->close();
        QVERIFY(f.form->isHidden());
        for (const QString &name : f.files())
            QVERIFY(QFile::copy(f.path(name), kept.path() + QLatin1Char('/') + name));
    }
    FormFixture again;
    for (const QString &name : QDir(kept.path()).entryList(QDir::Files))
        QVERIFY(QFile::copy(kept.path() + QLatin1Char('/') + name, again.path(name)));
    again.start();
    QCOMPARE(userNoteCaptions(again.form->TabStrip1),
             (QStringList{QStringLiteral("mercado"), QStringLiteral("viaje")}));
    QCOMPARE(again.form->noteText(3), QStringLiteral("pan\r\nleche"));
    // The note left when the program ended comes back under its new name.
    QCOMPARE(again.form->TabStrip1->selectedIndex(), 3);
}

void TestRename::noteNeverSavedIsRenamedBeforeItsFileExists() {
    RenameFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    form.session().addNote(QStringLiteral("nueva"));
    const int tab = form.TabStrip1->count();
    QCOMPARE(form.TabStrip1->caption(tab), QStringLiteral("nueva"));
    answerWith(f.form.get(), QStringLiteral("renombrada"));
    QVERIFY(form.findChild<NoteRenamer *>()->renameTab(tab));
    QCOMPARE(form.TabStrip1->caption(tab), QStringLiteral("renombrada"));
    QVERIFY(form.SaveAll());
    QVERIFY(QFile::exists(f.path(QStringLiteral("renombrada.txt"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("nueva.txt"))));
}

void TestRename::historyFollowsTheRename_data() {
    QTest::addColumn<bool>("outside");
    QTest::newRow("renamed-with-f2") << false;
    QTest::newRow("renamed-outside") << true;
}

// The versions a note had stay its own under its new name, so that
// "Versiones anteriores" of the renamed note still lists them.
void TestRename::historyFollowsTheRename() {
    QFETCH(bool, outside);
    RenameFixture f;
    QVERIFY(f.active);
    const QString database = NoteHistory::databaseIn(f.rescueDirectory());
    // The window opens its history once it is painted.
    QTRY_VERIFY(QFileInfo::exists(database));
    {
        NoteHistory seeded(database);
        QVERIFY(seeded.record(QStringLiteral("compras.txt"), "pan antiguo",
                              NoteHistory::Origin::WrittenHere));
    }
    if (outside) {
        QVERIFY(QFile::rename(f.path(QStringLiteral("compras.txt")),
                              f.path(QStringLiteral("mercado.txt"))));
        f.form->session().takeOutsideChanges();
    } else {
        answerWith(f.form.get(), QStringLiteral("mercado"));
        f.press(Qt::Key_F2);
    }
    QCOMPARE(userNoteCaptions(f.form->TabStrip1),
             (QStringList{QStringLiteral("mercado"), QStringLiteral("viaje")}));
    NoteHistoryReader reader(database);
    const auto texts = [&reader](const QString &fileName) {
        QList<QByteArray> found;
        for (const NoteHistoryReader::Version &version : reader.versions(fileName))
            found.append(reader.text(version.id).value_or(QByteArray()));
        return found;
    };
    QTRY_VERIFY2(texts(QStringLiteral("mercado.txt")).contains("pan antiguo"),
                 qPrintable(QStringLiteral("mercado: ") +
                            QString::fromUtf8(texts(QStringLiteral("mercado.txt")).join("|")) +
                            QStringLiteral(" compras: ") +
                            QString::fromUtf8(texts(QStringLiteral("compras.txt")).join("|"))));
    QVERIFY(texts(QStringLiteral("compras.txt")).isEmpty());
}

QTEST_MAIN(TestRename)
#include "tst_rename.moc"
