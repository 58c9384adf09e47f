#include "formfixture.h"
#include "noteeditor.h"
#include "notehistory.h"
#include "noteversions.h"
#include "picturebox.h"
#include "versionswindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using Origin = NoteHistory::Origin;

namespace {

constexpr qint64 Minute = NoteHistory::Minute;
// Within the week the history keeps every version, whatever the day the
// test runs: the window trims the history once it is painted.
const qint64 Morning = QDateTime::currentMSecsSinceEpoch() - 2 * 60 * Minute;

// A shown, active window over notes "a" (tabs 3) and "b" (tab 4) and the home
// note, whose history holds three versions of "a" and two of "viejo", a note
// no longer in the folder.
struct VersionsFixture : FormFixture {
    VersionsFixture() {
        put(QStringLiteral("a.txt"), "a ahora\r\n");
        put(QStringLiteral("b.txt"), "b\r\n");
        put(QStringLiteral("notes"), "inicio\r\n");
        put(QStringLiteral("notes.ini"), " 9375  8850  0 \r\n");
    }
    QString database() const { return NoteHistory::databaseIn(rescueDirectory()); }
    void seed() {
        qint64 now = Morning;
        NoteHistory history(database(), [&now] { return now; }, {});
        const auto at = [&](qint64 minutes, const char *file, const char *text, Origin origin) {
            now = Morning + minutes * Minute;
            QVERIFY(history.record(QString::fromLatin1(file), text, origin));
        };
        // A note's text as the window holds it: its file ends in one more
        // line break.
        at(0, "a.txt", "a uno\r\nsegunda línea", Origin::WrittenHere);
        at(10, "a.txt", "a dos", Origin::FromOutside);
        at(20, "a.txt", "a ahora", Origin::SyncCopy);
        at(30, "viejo.txt", "viejo uno", Origin::WrittenHere);
        at(40, "viejo.txt", "viejo al final", Origin::BeforeDeletion);
    }
    // Starts and shows the window on note "a".
    bool open() {
        start();
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            return false;
        userSelects(*form, 3);
        form->Text1->setFocus();
        return form->Text1->hasFocus();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, key, modifiers);
    }
};

template <typename Widget> Widget *byName(QWidget *root, const QString &name) {
    for (Widget *widget : root->findChildren<Widget *>()) {
        if (widget->accessibleName() == name)
            return widget;
    }
    return nullptr;
}

QStringList linesOf(const QListWidget *list) {
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines.append(list->item(row)->text());
    return lines;
}

QStringList itemsOf(const QComboBox *box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// Runs `act` on "Versiones anteriores" once it is up, from inside its modal
// loop; the dialog may be gone when it returns.
void whenVersionsShow(const std::function<void(VersionsWindow *)> &act) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto *dialog = qobject_cast<VersionsWindow *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        const QPointer<VersionsWindow> open = dialog;
        act(dialog);
        // A step that did not close it fails the test instead of leaving it
        // waiting for a key.
        if (open && open->isVisible())
            open->reject();
    });
    timer->start();
}

QWidget *focusIn() {
    return QApplication::focusWidget();
}

} // namespace

class TestVersionsWindow : public QObject {
    Q_OBJECT
private slots:
    void lineSaysWhenAndWhereFrom_data();
    void lineSaysWhenAndWhereFrom();
    void opensOnTheNoteShownWithTheNewestSelected();
    void contextMenuOpensIt();
    void restoreIsOneEditThatCtrlZUndoes_data();
    void restoreIsOneEditThatCtrlZUndoes();
    void restoreWithoutItsPlaceMakesTheNoteAgain_data();
    void restoreWithoutItsPlaceMakesTheNoteAgain();
    void forgetAsksFirst_data();
    void forgetAsksFirst();
    void copyPutsTheVersionOnTheClipboard();
    void freeName_data();
    void freeName();
    void historyIsFirstLookedAtAfterThePaint();
    void versionsPastTheirTimeGoOnceThePaintIsDone();
    void damagedHistoryIsToldOnce();
};

void TestVersionsWindow::lineSaysWhenAndWhereFrom_data() {
    QTest::addColumn<NoteSession::Origin>("origin");
    QTest::addColumn<QString>("words");
    QTest::newRow("written-here") << NoteSession::Origin::WrittenHere
                                  << QStringLiteral("escrita aquí");
    QTest::newRow("from-outside") << NoteSession::Origin::FromOutside
                                  << QStringLiteral("de otro programa");
    QTest::newRow("sync-copy") << NoteSession::Origin::SyncCopy
                               << QStringLiteral("copia de sincronización");
    QTest::newRow("before-deletion")
        << NoteSession::Origin::BeforeDeletion << QStringLiteral("antes de eliminarla");
}

void TestVersionsWindow::lineSaysWhenAndWhereFrom() {
    QFETCH(NoteSession::Origin, origin);
    QFETCH(QString, words);
    const QDateTime when(QDate(2026, 12, 20), QTime(14, 5, 9));
    const QString line = VersionsWindow::lineFor({1, when, origin});
    QVERIFY2(line.endsWith(QStringLiteral(" — ") + words), qPrintable(line));
    QVERIFY2(line.startsWith(QStringLiteral("20 ")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("2026, 14:05:09")), qPrintable(line));
}

void TestVersionsWindow::opensOnTheNoteShownWithTheNewestSelected() {
    VersionsFixture f;
    f.seed();
    QVERIFY(f.open());
    QString title;
    QStringList notes, lines, linesOfGone;
    QString noteShown, text, textOfOlder;
    bool listHasKeyboard = false, readOnly = false, sameFont = false;
    bool buttons = false;
    whenVersionsShow([&](VersionsWindow *dialog) {
        title = dialog->windowTitle();
        auto *box = byName<QComboBox>(dialog, QStringLiteral("Nota"));
        auto *list = byName<QListWidget>(dialog, QStringLiteral("Versiones"));
        auto *view = byName<QPlainTextEdit>(dialog, QStringLiteral("Texto de la versión"));
        if (!box || !list || !view)
            return dialog->reject();
        buttons = byName<QPushButton>(dialog, QStringLiteral("Restaurar")) &&
                  byName<QPushButton>(dialog, QStringLiteral("Copiar")) &&
                  byName<QPushButton>(dialog, QStringLiteral("Cerrar"));
        notes = itemsOf(box);
        noteShown = box->currentText();
        lines = linesOf(list);
        // The keyboard comes with the dialog's activation, which may follow
        // its showing among the events.
        listHasKeyboard = QTest::qWaitFor([&] { return focusIn() == list; }, 5000);
        text = view->toPlainText();
        readOnly = view->isReadOnly();
        sameFont = view->font() == f.form->Text1->font();
        QTest::keyClick(list, Qt::Key_End);
        textOfOlder = view->toPlainText();
        QTest::keyClick(list, Qt::Key_Tab, Qt::ShiftModifier);
        if (focusIn() == box)
            QTest::keyClick(box, Qt::Key_End);
        linesOfGone = linesOf(list);
        QTest::keyClick(focusIn(), Qt::Key_Escape);
    });
    f.press(Qt::Key_H, Qt::ControlModifier);
    QVERIFY2(title.startsWith(QStringLiteral("Versiones anteriores")), qPrintable(title));
    QVERIFY(buttons);
    // The notes in the folder with versions, then the one gone.
    QCOMPARE(notes, (QStringList{QStringLiteral("a"), QStringLiteral("viejo (eliminada)")}));
    QCOMPARE(noteShown, QStringLiteral("a"));
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].endsWith(QStringLiteral("copia de sincronización")), qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(QStringLiteral("de otro programa")), qPrintable(lines[1]));
    QVERIFY2(lines[2].endsWith(QStringLiteral("escrita aquí")), qPrintable(lines[2]));
    QVERIFY(listHasKeyboard);
    QCOMPARE(text, QStringLiteral("a ahora"));
    QCOMPARE(textOfOlder, QStringLiteral("a uno\nsegunda línea"));
    QVERIFY(readOnly);
    QVERIFY(sameFont);
    QCOMPARE(linesOfGone.size(), 2);
    QVERIFY(linesOfGone[0].endsWith(QStringLiteral("antes de eliminarla")));
    // Esc closed it and changed nothing.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(f.form->Text1->text(), QStringLiteral("a ahora"));
    QCOMPARE(f.form->TabStrip1->count(), 4);
}

void TestVersionsWindow::contextMenuOpensIt() {
    VersionsFixture f;
    f.seed();
    QVERIFY(f.open());
    QString entry;
    QString title;
    // The menu's own loop, then the dialog's inside the action.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
        for (QAction *action : menu->actions()) {
            if (action->text().startsWith(QStringLiteral("Versiones anteriores…"))) {
                entry = action->text();
                whenVersionsShow([&](VersionsWindow *dialog) {
                    title = dialog->windowTitle();
                    dialog->reject();
                });
                menu->close();
                action->trigger();
                return;
            }
        }
        menu->close();
    });
    timer->start();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            f.form->Text1->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f.form->Text1->viewport(), &event);
    QTRY_VERIFY(!title.isEmpty());
    QCOMPARE(entry, QStringLiteral("Versiones anteriores…\t") +
                        QKeySequence(Qt::CTRL | Qt::Key_H).toString(QKeySequence::NativeText));
    QVERIFY(title.startsWith(QStringLiteral("Versiones anteriores")));
}

void TestVersionsWindow::restoreIsOneEditThatCtrlZUndoes_data() {
    QTest::addColumn<bool>("byTab");
    QTest::newRow("enter-in-the-list") << false;
    QTest::newRow("tab-to-restaurar-and-space") << true;
}

void TestVersionsWindow::restoreIsOneEditThatCtrlZUndoes() {
    QFETCH(bool, byTab);
    VersionsFixture f;
    f.seed();
    QVERIFY(f.open());
    // Typed first, so that Ctrl+Z after the restore finds the typing under it.
    f.form->Text1->moveCursor(QTextCursor::End);
    QTest::keyClicks(f.form->Text1, QStringLiteral("y mas"));
    const QString typed = f.form->Text1->text();
    whenVersionsShow([&](VersionsWindow *dialog) {
        QTest::keyClick(focusIn(), Qt::Key_End);
        if (!byTab) {
            QTest::keyClick(focusIn(), Qt::Key_Return);
            return;
        }
        // The list, the text, then "Restaurar".
        QTest::keyClick(focusIn(), Qt::Key_Tab);
        QTest::keyClick(focusIn(), Qt::Key_Tab);
        if (focusIn() != byName<QPushButton>(dialog, QStringLiteral("Restaurar")))
            return dialog->reject();
        QTest::keyClick(focusIn(), Qt::Key_Space);
    });
    f.press(Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(f.form->Text1->text(), QStringLiteral("a uno\r\nsegunda línea"));
    QTRY_COMPARE(focusIn(), static_cast<QWidget *>(f.form->Text1));
    // Saved as any edit.
    QVERIFY(f.form->Picture1->isVisible());
    f.press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.get(QStringLiteral("a.txt")), QByteArray("a uno\r\nsegunda línea\r\n"));
    // One undo takes the whole restore back, and the typing stays.
    f.press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.form->Text1->text(), typed);
    f.press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.get(QStringLiteral("a.txt")), typed.toUtf8() + "\r\n");
}

void TestVersionsWindow::restoreWithoutItsPlaceMakesTheNoteAgain_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("note-gone-comes-back-under-its-name")
        << QStringLiteral("gone") << QStringLiteral("viejo") << QByteArray("viejo al final");
    QTest::newRow("its-name-in-the-way-gives-recuperada")
        << QStringLiteral("in-the-way") << QStringLiteral("viejo (recuperada)")
        << QByteArray("viejo al final");
    QTest::newRow("read-only-note-gives-recuperada")
        << QStringLiteral("read-only") << QStringLiteral("a (recuperada)") << QByteArray("a ahora");
}

void TestVersionsWindow::restoreWithoutItsPlaceMakesTheNoteAgain() {
    QFETCH(QString, situation);
    QFETCH(QString, caption);
    QFETCH(QByteArray, text);
    VersionsFixture f;
    f.seed();
    if (situation == QLatin1String("in-the-way"))
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("viejo.txt")));
    if (situation == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(f.path(QStringLiteral("a.txt")),
                                      QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(f.open());
    const bool gone = situation != QLatin1String("read-only");
    whenVersionsShow([&](VersionsWindow *dialog) {
        if (gone) {
            QTest::keyClick(focusIn(), Qt::Key_Tab, Qt::ShiftModifier);
            QTest::keyClick(focusIn(), Qt::Key_End);
            QTest::keyClick(focusIn(), Qt::Key_Tab);
        }
        if (focusIn() != dialog->versionList())
            return dialog->reject();
        QTest::keyClick(focusIn(), Qt::Key_Return);
    });
    f.press(Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(focusIn(), static_cast<QWidget *>(f.form->Text1));
    QCOMPARE(userNoteCaptions(f.form->TabStrip1),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), caption}));
    QCOMPARE(f.form->TabStrip1->selectedIndex(), 5);
    QCOMPARE(f.form->Text1->text(), QString::fromUtf8(text));
    f.press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.get(caption + QStringLiteral(".txt")), text + "\r\n");
    QCOMPARE(f.get(QStringLiteral("a.txt")), QByteArray("a ahora\r\n"));
}

void TestVersionsWindow::forgetAsksFirst_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<MessageBoxes::Answer>("answer");
    // The versions of "a.txt" and "viejo.txt" left, and the notes listed.
    QTest::addColumn<QList<int>>("versionsLeft");
    QTest::addColumn<QStringList>("listed");
    const QString a = QStringLiteral("a");
    const QString gone = QStringLiteral("viejo (eliminada)");
    // The note shown stays in the list, with or without versions.
    QTest::newRow("yes-forgets-for-good")
        << a << MessageBoxes::Answer::Yes << QList<int>{0, 2} << QStringList{a, gone};
    QTest::newRow("no-keeps-them")
        << a << MessageBoxes::Answer::No << QList<int>{3, 2} << QStringList{a, gone};
    QTest::newRow("a-note-gone-leaves-the-list-once-forgotten")
        << QStringLiteral("viejo") << MessageBoxes::Answer::Yes << QList<int>{3, 0}
        << QStringList{a};
}

void TestVersionsWindow::forgetAsksFirst() {
    QFETCH(QString, note);
    QFETCH(MessageBoxes::Answer, answer);
    QFETCH(QList<int>, versionsLeft);
    QFETCH(QStringList, listed);
    VersionsFixture f;
    f.seed();
    QVERIFY(f.open());
    f.messages.answers = {answer};
    QStringList notes;
    int shown = -1;
    whenVersionsShow([&](VersionsWindow *dialog) {
        if (note != QLatin1String("a"))
            dialog->noteBox()->setCurrentIndex(1);
        QTest::mouseClick(byName<QPushButton>(dialog, QStringLiteral("Olvidar su historial")),
                          Qt::LeftButton);
        shown = dialog->versionList()->count();
        notes = itemsOf(dialog->noteBox());
        dialog->reject();
    });
    f.press(Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(f.messages.requests.size(), 1);
    QVERIFY(f.messages.requests[0].text.contains(QStringLiteral("«%1»").arg(note)));
    QCOMPARE(f.messages.requests[0].buttons, MessageBoxes::Buttons::YesNo);
    QCOMPARE(f.messages.requests[0].defaultButton, MessageBoxes::Answer::No);
    QCOMPARE(notes, listed);
    NoteHistoryReader reader(f.database());
    QCOMPARE(int(reader.versions(QStringLiteral("a.txt")).size()), versionsLeft[0]);
    QCOMPARE(int(reader.versions(QStringLiteral("viejo.txt")).size()), versionsLeft[1]);
    // The list then shows what "a" has left: it stays picked, or is the
    // first one picked once the note gone has left the list.
    QCOMPARE(shown, versionsLeft[0]);
    // The note itself is not touched.
    QCOMPARE(f.get(QStringLiteral("a.txt")), QByteArray("a ahora\r\n"));
}

void TestVersionsWindow::copyPutsTheVersionOnTheClipboard() {
    VersionsFixture f;
    f.seed();
    QVERIFY(f.open());
    whenVersionsShow([&](VersionsWindow *dialog) {
        QTest::keyClick(focusIn(), Qt::Key_End);
        QTest::mouseClick(byName<QPushButton>(dialog, QStringLiteral("Copiar")), Qt::LeftButton);
        dialog->reject();
    });
    f.press(Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a uno\nsegunda línea"));
    QCOMPARE(f.form->Text1->text(), QStringLiteral("a ahora"));
}

void TestVersionsWindow::freeName_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<bool>("ownNameToo");
    QTest::addColumn<QString>("name");
    QTest::newRow("own-name-while-free") << QStringList{} << true << QStringLiteral("x");
    QTest::newRow("own-name-taken")
        << QStringList{QStringLiteral("x")} << true << QStringLiteral("x (recuperada)");
    QTest::newRow("own-name-not-wanted")
        << QStringList{} << false << QStringLiteral("x (recuperada)");
    QTest::newRow("recuperada-taken-too")
        << QStringList{QStringLiteral("x"), QStringLiteral("x (recuperada)")} << true
        << QStringLiteral("x (recuperada 2)");
}

void TestVersionsWindow::freeName() {
    QFETCH(QStringList, taken);
    QFETCH(bool, ownNameToo);
    QFETCH(QString, name);
    QCOMPARE(
        NoteVersions::freeName(QStringLiteral("x"), ownNameToo,
                               [&](const QString &candidate) { return taken.contains(candidate); }),
        std::optional<QString>(name));
    QCOMPARE(
        NoteVersions::freeName(QStringLiteral("x"), true, [](const QString &) { return true; }),
        std::nullopt);
}

void TestVersionsWindow::historyIsFirstLookedAtAfterThePaint() {
    VersionsFixture f;
    f.start();
    QVERIFY(!QFileInfo::exists(f.database()));
    QVERIFY(shown(*f.form));
    QTRY_VERIFY(QFileInfo::exists(f.database()));
    QCOMPARE(barText(*f.form), QString());
}

void TestVersionsWindow::versionsPastTheirTimeGoOnceThePaintIsDone() {
    VersionsFixture f;
    {
        // Four months old and older: only the newest of each note stays.
        qint64 at = QDateTime::currentMSecsSinceEpoch() - 150 * NoteHistory::Day;
        NoteHistory history(f.database(), [&at] { return at; }, {});
        QVERIFY(history.record(QStringLiteral("a.txt"), "a antiguo", Origin::WrittenHere));
        at += 30 * NoteHistory::Day;
        QVERIFY(history.record(QStringLiteral("a.txt"), "a menos antiguo", Origin::WrittenHere));
    }
    f.start();
    NoteHistoryReader reader(f.database());
    QCOMPARE(reader.versions(QStringLiteral("a.txt")).size(), std::size_t(2));
    QVERIFY(shown(*f.form));
    QTRY_COMPARE(reader.versions(QStringLiteral("a.txt")).size(), std::size_t(1));
    QCOMPARE(reader.text(reader.versions(QStringLiteral("a.txt"))[0].id),
             std::optional<QByteArray>("a menos antiguo"));
}

void TestVersionsWindow::damagedHistoryIsToldOnce() {
    VersionsFixture f;
    QVERIFY(QDir().mkpath(QFileInfo(f.database()).absolutePath()));
    {
        QFile garbage(f.database());
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        QVERIFY(garbage.write(QByteArray(8192, '\x5a')) == 8192);
    }
    f.start();
    QVERIFY(shown(*f.form));
    QTRY_VERIFY(barText(*f.form).contains(
        QStringLiteral("El historial de las notas estaba dañado: se ha apartado como «")));
    const QString text = barText(*f.form);
    const QString aside = text.section(QStringLiteral("«"), 1).section(QStringLiteral("»"), 0, 0);
    QFile kept(aside);
    QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(aside));
    QCOMPARE(kept.readAll(), QByteArray(8192, '\x5a'));
    QVERIFY(text.endsWith(QStringLiteral("y se ha empezado uno nuevo.")));
    QCOMPARE(text.count(QStringLiteral("dañado")), 1);
}

QTEST_MAIN(TestVersionsWindow)
#include "tst_versionswindow.moc"
