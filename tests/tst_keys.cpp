#include "findbar.h"
#include "formfixture.h"
#include "gotonote.h"
#include "noteeditor.h"
#include "picturebox.h"
#include "tabstrip.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <functional>

namespace {

// A shown, active window over notes a, b and c (tabs 3 to 5) and the home
// note "inicio", with the focus in the editor.
struct KeysFixture : FormFixture {
    KeysFixture() {
        put(QStringLiteral("a.txt"), "A\r\n");
        put(QStringLiteral("b.txt"), "B\r\n");
        put(QStringLiteral("c.txt"), "C\r\n");
        put(QStringLiteral("notes"), "inicio\r\n");
        // With its settings the start ends in the saved state.
        put(QStringLiteral("notes.ini"), " 9375  8850  0 \r\n");
        start();
        form->show();
        form->activateWindow();
        active = QTest::qWaitForWindowActive(form.get());
        form->Text1->setFocus();
    }
    // The key goes where the focus is, as a keyboard's would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, key, modifiers);
    }
    void userSelects(int index) {
        form->TabStrip1->select(index);
        form->TabStrip1_Click();
    }
    bool active = false;
};

// Runs `act` on "Ir a la nota" once it is up, from inside its modal loop.
void whenGoToNoteShows(const std::function<void(GoToNote *)> &act) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto *dialog = qobject_cast<GoToNote *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

FindBar *findBarOf(Form1 &form) {
    return form.findChild<FindBar *>();
}

QPushButton *buttonOf(QWidget *parent, const QString &text) {
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QLineEdit *fieldNamed(QWidget *parent, const QString &accessibleName) {
    for (QLineEdit *field : parent->findChildren<QLineEdit *>()) {
        if (field->accessibleName() == accessibleName)
            return field;
    }
    return nullptr;
}

} // namespace

class TestKeys : public QObject {
    Q_OBJECT
private slots:
    void ctrlSSavesEverything_data();
    void ctrlSSavesEverything();
    void neighbourTab_data();
    void neighbourTab();
    void keysGoWhereTheTabWasChosen_data();
    void keysGoWhereTheTabWasChosen();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void findSelectsEachMatchInTurn();
    void findScrollsTheMatchIntoView();
    void findKeysNeverReachTheNote();
    void findWithoutMatchSaysSo();
    void findIsNotOfferedOnTheSettingsTab();
    void eachNoteKeepsItsPlace_data();
    void eachNoteKeepsItsPlace();
    void replaceAllIsOneUndoStep_data();
    void replaceAllIsOneUndoStep();
    void replaceTakesTheMatchShownThenFindsTheNext();
    void ctrlFOpensTheBarWithoutReplacing();
    void goToNoteSelectsTheTabAsAClick();
    void goToNoteSeesTheTextBeingTyped();
    void goToNoteEscapeChangesNothing();
    void goToNoteArrowsMoveTheHighlight();
    void accessibleEvents();
};

void TestKeys::ctrlSSavesEverything_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("savedShown");
    QTest::newRow("home-note-shows-saved") << 1 << true;
    QTest::newRow("user-note-shows-saved") << 4 << true;
    QTest::newRow("settings-shows-no-indicator") << 2 << false;
}

void TestKeys::ctrlSSavesEverything() {
    QFETCH(int, tab);
    QFETCH(bool, savedShown);
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    if (tab != 1)
        f.userSelects(tab);
    if (tab != 2) {
        form.Text1->setFocus();
        form.Text1->moveCursor(QTextCursor::End);
        QTest::keyClicks(form.Text1, QStringLiteral(" mas"));
        QVERIFY(!form.Picture1->isHidden());
    }
    f.press(Qt::Key_S, Qt::ControlModifier);
    const QString file = tab == 1 ? QStringLiteral("notes") : QStringLiteral("b.txt");
    if (tab == 1)
        QCOMPARE(f.get(file), QByteArray("inicio mas\r\n"));
    else if (tab == 4)
        QCOMPARE(f.get(file), QByteArray("B mas\r\n"));
    QVERIFY(form.Picture1->isHidden());
    QCOMPARE(!form.Picture2->isHidden(), savedShown);
    QCOMPARE(form.notes().CurrentTab, qint16(tab));
    QVERIFY(f.files().contains(QStringLiteral("notes.ini")));
}

void TestKeys::neighbourTab_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("ctrl-tab-next") << 1 << int(Qt::Key_Tab) << ctrl << 2;
    QTest::newRow("ctrl-pgdn-next") << 3 << int(Qt::Key_PageDown) << ctrl << 4;
    QTest::newRow("ctrl-tab-wraps-to-the-first") << 5 << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("ctrl-shift-tab-previous") << 4 << int(Qt::Key_Backtab) << ctrlShift << 3;
    QTest::newRow("ctrl-pgup-previous") << 3 << int(Qt::Key_PageUp) << ctrl << 2;
    QTest::newRow("ctrl-pgup-wraps-to-the-last") << 1 << int(Qt::Key_PageUp) << ctrl << 5;
}

void TestKeys::neighbourTab() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    if (from != 1)
        f.userSelects(from);
    form.Text1->setFocus();
    form.Text1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.Text1, QStringLiteral("!"));
    f.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // As a click: the text left is stored and on disk, the new tab shown.
    QCOMPARE(form.TabStrip1->selectedIndex(), to);
    QCOMPARE(form.notes().CurrentTab, qint16(to));
    const QByteArray left[] = {"inicio!\r\n", "", "A!\r\n", "B!\r\n", "C!\r\n"};
    const QString files[] = {QStringLiteral("notes"), QString(), QStringLiteral("a.txt"),
                             QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    QCOMPARE(f.get(files[from - 1]), left[from - 1]);
    QCOMPARE(form.Frame1->isHidden(), to != 2);
    QCOMPARE(form.Text1->isEnabled(), to != 2);
    const QString shown[] = {QStringLiteral("inicio"), QString(), QStringLiteral("A"),
                             QStringLiteral("B"), QStringLiteral("C")};
    QCOMPARE(form.Text1->text(), shown[to - 1]);
    // The editor kept the typed text only in its own note.
    QVERIFY(!form.Text1->text().contains(QLatin1Char('!')));
    // The editor's name, which a screen reader says as it changes, names
    // the note shown.
    if (to != 2)
        QCOMPARE(form.Text1->accessibleName(),
                 QStringLiteral("Texto de la nota «%1»").arg(form.TabStrip1->caption(to)));
    // On a note the typing goes on there; on "Ajustes", in the new note's
    // name, so that no key is lost.
    QCOMPARE(form.focusWidget(),
             to == 2 ? static_cast<QWidget *>(form.Text2) : static_cast<QWidget *>(form.Text1));
}

void TestKeys::keysGoWhereTheTabWasChosen_data() {
    QTest::addColumn<bool>("byArrow"); // along the strip with the keys, else a click
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("focused");
    QTest::newRow("click-on-a-note-types-into-it") << false << 1 << 4 << "Text1";
    QTest::newRow("click-on-the-current-note-types-into-it") << false << 3 << 3 << "Text1";
    QTest::newRow("click-on-ajustes-goes-to-the-new-name") << false << 3 << 2 << "Text2";
    QTest::newRow("arrow-on-the-strip-stays-there") << true << 3 << 4 << "TabStrip1";
    QTest::newRow("arrow-onto-ajustes-stays-there") << true << 1 << 2 << "TabStrip1";
}

void TestKeys::keysGoWhereTheTabWasChosen() {
    QFETCH(bool, byArrow);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, focused);
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    if (from != 1)
        f.userSelects(from);
    if (byArrow) {
        // Reached with Tab, the strip moves along its row with the arrows.
        form.TabStrip1->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(form.TabStrip1->hasFocus());
        f.press(to > from ? Qt::Key_Right : Qt::Key_Left);
    } else {
        QTest::mouseClick(form.TabStrip1, Qt::LeftButton, Qt::NoModifier,
                          form.TabStrip1->tabRect(to).center());
    }
    QCOMPARE(form.TabStrip1->selectedIndex(), to);
    QCOMPARE(form.notes().CurrentTab, qint16(to));
    QTRY_COMPARE(QApplication::focusWidget(), form.findChild<QWidget *>(focused));
    if (focused != QLatin1String("Text1"))
        return;
    // What is typed next lands in the note chosen, and reaches its file.
    form.Text1->moveCursor(QTextCursor::End);
    for (const QChar c : QStringLiteral(" leche, pan, huevos"))
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    f.userSelects(2);
    const QString files[] = {QStringLiteral("notes"), QString(), QStringLiteral("a.txt"),
                             QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    const QByteArray before[] = {"inicio", "", "A", "B", "C"};
    QCOMPARE(f.get(files[to - 1]), before[to - 1] + QByteArray(" leche, pan, huevos\r\n"));
}

void TestKeys::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("focusFirst"); // the box whose button becomes the default
    QTest::addColumn<QString>("focusThen");
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("deletionAsked");
    QTest::newRow("nuevo-focused-after-the-list") << "Combo1"
                                                  << "Command1" << true << false;
    QTest::newRow("eliminar-focused-after-the-name") << "Text2"
                                                     << "Command2" << false << true;
    QTest::newRow("name-box-goes-to-its-default") << "Combo1"
                                                  << "Text2" << true << false;
    QTest::newRow("list-goes-to-its-default") << "Text2"
                                              << "Combo1" << false << true;
}

void TestKeys::enterPressesTheFocusedButton() {
    QFETCH(QString, focusFirst);
    QFETCH(QString, focusThen);
    QFETCH(bool, created);
    QFETCH(bool, deletionAsked);
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    f.userSelects(2);
    form.Text2->setText(QStringLiteral("nueva"));
    form.Combo1->setCurrentIndex(form.Combo1->findText(QStringLiteral("b")));
    f.messages.answers = {MessageBoxes::Answer::No};
    auto *first = form.findChild<QWidget *>(focusFirst);
    auto *then = form.findChild<QWidget *>(focusThen);
    first->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(first->hasFocus());
    then->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(then->hasFocus());
    f.press(Qt::Key_Return);

    QCOMPARE(form.TabStrip1->count(), created ? 6 : 5);
    QCOMPARE(f.messages.requests.size(), deletionAsked ? 1 : 0);
    if (deletionAsked)
        QCOMPARE(f.messages.requests[0].title, QStringLiteral("Confirme borrado"));
}

void TestKeys::findSelectsEachMatchInTurn() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    form.Text1->setText(QStringLiteral("uno Dos tres dos\r\ncuatro DOS"));
    form.Picture1_Click();
    QVERIFY(form.Picture1->isHidden());
    form.Text1->setFocus();
    form.Text1->moveCursor(QTextCursor::Start);

    f.press(Qt::Key_F, Qt::ControlModifier);
    FindBar *bar = findBarOf(form);
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->field()->hasFocus());
    QTest::keyClicks(bar->field(), QStringLiteral("dos"));
    const auto selection = [&] {
        const QTextCursor c = form.Text1->textCursor();
        return std::pair(c.selectionStart(), c.selectedText());
    };
    // Case does not count; each key goes on from the match shown.
    QCOMPARE(selection(), std::pair(4, QStringLiteral("Dos")));
    f.press(Qt::Key_F3);
    QCOMPARE(selection(), std::pair(13, QStringLiteral("dos")));
    f.press(Qt::Key_Return);
    QCOMPARE(selection(), std::pair(24, QStringLiteral("DOS")));
    f.press(Qt::Key_F3);
    QCOMPARE(selection(), std::pair(4, QStringLiteral("Dos"))); // round to the first
    f.press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selection(), std::pair(24, QStringLiteral("DOS"))); // and back to the last
    f.press(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(selection(), std::pair(13, QStringLiteral("dos")));

    f.press(Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QVERIFY(form.Text1->hasFocus());
    QCOMPARE(selection(), std::pair(13, QStringLiteral("dos")));
    // Finding changed nothing of the note.
    QVERIFY(form.Picture1->isHidden());
    QCOMPARE(form.Text1->text(), QStringLiteral("uno Dos tres dos\r\ncuatro DOS"));

    // F3 with the bar closed finds the same words again, and Escape from
    // the note closes the bar it opened.
    f.press(Qt::Key_F3);
    QCOMPARE(selection(), std::pair(24, QStringLiteral("DOS")));
    QVERIFY(bar->isVisible());
    form.Text1->setFocus();
    f.press(Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(form.Text1->text(), QStringLiteral("uno Dos tres dos\r\ncuatro DOS"));
}

void TestKeys::findScrollsTheMatchIntoView() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("línea %1").arg(i));
    lines.append(QStringLiteral("aguja"));
    form.Text1->setText(lines.join(QStringLiteral("\r\n")));
    form.Text1->moveCursor(QTextCursor::Start);
    QCOMPARE(form.Text1->verticalScrollBar()->value(), 0);
    f.press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(findBarOf(form)->field(), QStringLiteral("aguja"));
    QCOMPARE(form.Text1->textCursor().selectedText(), QStringLiteral("aguja"));
    QVERIFY(form.Text1->verticalScrollBar()->value() > 0);
    QVERIFY(form.Text1->viewport()->rect().contains(form.Text1->cursorRect()));
}

void TestKeys::findKeysNeverReachTheNote() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    f.press(Qt::Key_F, Qt::ControlModifier);
    FindBar *bar = findBarOf(form);
    QTest::keyClicks(bar->field(), QStringLiteral("ini"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F3, Qt::Key_Escape})
        f.press(key);
    QCOMPARE(form.Text1->text(), QStringLiteral("inicio"));
    QVERIFY(form.Picture1->isHidden());
}

void TestKeys::findWithoutMatchSaysSo() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    f.press(Qt::Key_F, Qt::ControlModifier);
    FindBar *bar = findBarOf(form);
    QTest::keyClicks(bar->field(), QStringLiteral("inicioX"));
    QVERIFY(bar->notFound());
    QTest::keyClick(bar->field(), Qt::Key_Backspace);
    QVERIFY(!bar->notFound());
    QCOMPARE(form.Text1->textCursor().selectedText(), QStringLiteral("inicio"));
}

void TestKeys::findIsNotOfferedOnTheSettingsTab() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    f.userSelects(2);
    form.Text2->setFocus();
    QTRY_VERIFY(form.Text2->hasFocus());
    f.press(Qt::Key_F, Qt::ControlModifier);
    f.press(Qt::Key_F3);
    const FindBar *bar = findBarOf(form);
    QVERIFY(!bar || !bar->isVisible());
}

void TestKeys::eachNoteKeepsItsPlace_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("tab-clicks") << "click";
    QTest::newRow("ctrl-page-down-and-up") << "keys";
    QTest::newRow("go-to-note") << "ctrl-p";
    QTest::newRow("by-way-of-ajustes") << "ajustes";
    QTest::newRow("changed-outside-while-away") << "outside";
}

void TestKeys::eachNoteKeepsItsPlace() {
    QFETCH(QString, how);
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    const auto go = [&](int tab, const QString &query) {
        if (how == QLatin1String("click")) {
            QTest::mouseClick(form.TabStrip1, Qt::LeftButton, Qt::NoModifier,
                              form.TabStrip1->tabRect(tab).center());
        } else if (how == QLatin1String("keys")) {
            f.press(tab > form.TabStrip1->selectedIndex() ? Qt::Key_PageDown : Qt::Key_PageUp,
                    Qt::ControlModifier);
        } else if (how == QLatin1String("ctrl-p")) {
            // The window has the keyboard back from the last dialog.
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&form));
            whenGoToNoteShows([query](GoToNote *dialog) {
                QTest::keyClicks(dialog->queryField(), query);
                QTest::keyClick(dialog->queryField(), Qt::Key_Return);
            });
            f.press(Qt::Key_P, Qt::ControlModifier);
        } else {
            if (how == QLatin1String("ajustes"))
                f.userSelects(2);
            f.userSelects(tab);
        }
        QCOMPARE(form.TabStrip1->selectedIndex(), tab);
    };
    // Note "a" long enough to scroll, with a selection in its lower part.
    f.userSelects(3);
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("renglón %1").arg(i));
    form.Text1->moveCursor(QTextCursor::End);
    form.Text1->insertPlainText(QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    QTextCursor cursor = form.Text1->textCursor();
    cursor.setPosition(form.Text1->document()->findBlockByNumber(131).position() + 3);
    cursor.setPosition(form.Text1->document()->findBlockByNumber(133).position(),
                       QTextCursor::KeepAnchor);
    form.Text1->setTextCursor(cursor);
    form.Text1->verticalScrollBar()->setValue(120);
    const NoteEditor::Place inA = form.Text1->place();
    const QString selected = form.Text1->textCursor().selectedText();
    QCOMPARE(inA.firstLine, 120);
    QVERIFY(!selected.isEmpty());

    go(4, QStringLiteral("b"));
    // Note "b" has a place of its own, and starts at its beginning.
    QCOMPARE(form.Text1->textCursor().position(), 0);
    form.Text1->moveCursor(QTextCursor::End);
    if (how == QLatin1String("outside")) {
        // The other program adds to the end of "a": the place stands.
        f.put(QStringLiteral("a.txt"), f.get(QStringLiteral("a.txt")) + "añadido fuera\r\n");
        form.session().takeOutsideChanges();
    }
    go(3, QStringLiteral("a"));

    const NoteEditor::Place back = form.Text1->place();
    QCOMPARE(back.cursor, inA.cursor);
    QCOMPARE(back.anchor, inA.anchor);
    QCOMPARE(back.firstLine, inA.firstLine);
    QCOMPARE(form.Text1->textCursor().selectedText(), selected);
    go(4, QStringLiteral("b"));
    QCOMPARE(form.Text1->textCursor().position(), 1);
}

void TestKeys::replaceAllIsOneUndoStep_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QString>("said");
    QTest::newRow("three-matches-in-any-case") << "Dos uno dos\r\nDOS fin"
                                               << "dos"
                                               << "tres"
                                               << "tres uno tres\r\ntres fin"
                                               << "3 reemplazos";
    QTest::newRow("one-match-said-in-the-singular") << "uno dos"
                                                    << "DOS"
                                                    << "2"
                                                    << "uno 2"
                                                    << "1 reemplazo";
    QTest::newRow("replacement-holding-the-words-is-not-replaced-again") << "a b a"
                                                                         << "a"
                                                                         << "aa"
                                                                         << "aa b aa"
                                                                         << "2 reemplazos";
    QTest::newRow("accented-letters-match-their-capitals") << "Árbol y árbol"
                                                           << "árbol"
                                                           << "pino"
                                                           << "pino y pino"
                                                           << "2 reemplazos";
    QTest::newRow("match-across-a-line-end-is-none") << "uno dos\r\ntres"
                                                     << "dos tres"
                                                     << "x"
                                                     << "uno dos\r\ntres"
                                                     << "Sin coincidencias";
    QTest::newRow("line-end-in-the-words-matches-nothing") << "uno dos\r\ntres"
                                                           << "dos\ntres"
                                                           << "x"
                                                           << "uno dos\r\ntres"
                                                           << "Sin coincidencias";
}

void TestKeys::replaceAllIsOneUndoStep() {
    QFETCH(QString, text);
    QFETCH(QString, words);
    QFETCH(QString, replacement);
    QFETCH(QString, replaced);
    QFETCH(QString, said);
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    form.Text1->setText(text);
    form.Text1->setFocus();

    f.press(Qt::Key_R, Qt::ControlModifier);
    FindBar *bar = findBarOf(form);
    QVERIFY(bar && bar->isVisible());
    QLineEdit *find = fieldNamed(bar, QStringLiteral("Texto que se busca"));
    QLineEdit *with = fieldNamed(bar, QStringLiteral("Reemplazar por"));
    QVERIFY(find && with && with->isVisible());
    QVERIFY(find->hasFocus());
    find->setText(words);
    QTest::keyClicks(with, replacement);
    QPushButton *all = buttonOf(bar, QStringLiteral("Reemplazar todo"));
    QVERIFY(all && all->isVisible());
    QTest::mouseClick(all, Qt::LeftButton);

    QCOMPARE(form.Text1->text(), replaced);
    QCOMPARE(bar->status(), said);
    if (replaced == text) {
        QVERIFY(!form.Text1->document()->isUndoAvailable());
        return;
    }
    // The change is the user's, saved as any other.
    QVERIFY(!form.Picture1->isHidden());
    form.Text1->setFocus();
    QTest::keyClick(form.Text1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form.Text1->text(), text);
    QVERIFY(!form.Text1->document()->isUndoAvailable());
}

void TestKeys::replaceTakesTheMatchShownThenFindsTheNext() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    form.Text1->setText(QStringLiteral("gato perro Gato"));
    form.Text1->moveCursor(QTextCursor::Start);
    f.press(Qt::Key_R, Qt::ControlModifier);
    FindBar *bar = findBarOf(form);
    QTest::keyClicks(bar->field(), QStringLiteral("gato"));
    QCOMPARE(form.Text1->textCursor().selectionStart(), 0);
    QTest::mouseClick(bar->replacementField(), Qt::LeftButton);
    QTRY_VERIFY(bar->replacementField()->hasFocus());
    f.press(Qt::Key_L);
    QTest::keyClicks(bar->replacementField(), QStringLiteral("oro"));
    // Enter in the second field replaces, as "Reemplazar" does.
    f.press(Qt::Key_Return);
    QCOMPARE(form.Text1->text(), QStringLiteral("loro perro Gato"));
    QCOMPARE(form.Text1->textCursor().selectedText(), QStringLiteral("Gato"));
    QTest::mouseClick(buttonOf(bar, QStringLiteral("Reemplazar")), Qt::LeftButton);
    QCOMPARE(form.Text1->text(), QStringLiteral("loro perro loro"));
    // Nothing left to replace: the text stays as it is.
    QVERIFY(!bar->replace());
    QCOMPARE(form.Text1->text(), QStringLiteral("loro perro loro"));
    QVERIFY(bar->notFound());
    f.press(Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QVERIFY(form.Text1->hasFocus());
}

void TestKeys::ctrlFOpensTheBarWithoutReplacing() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    f.press(Qt::Key_R, Qt::ControlModifier);
    FindBar *bar = findBarOf(form);
    QVERIFY(bar->replacing());
    f.press(Qt::Key_Escape);
    form.Text1->setFocus();
    f.press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QVERIFY(!bar->replacing());
    QVERIFY(!bar->replacementField()->isVisible());
}

void TestKeys::goToNoteSelectsTheTabAsAClick() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    form.Text1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.Text1, QStringLiteral(" y mas"));
    QStringList listed;
    QString title;
    whenGoToNoteShows([&](GoToNote *dialog) {
        title = dialog->windowTitle();
        QTest::keyClicks(dialog->queryField(), QStringLiteral("B"));
        listed = dialog->listed();
        QTest::keyClick(dialog->queryField(), Qt::Key_Return);
    });
    f.press(Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(title, QStringLiteral("Ir a la nota"));
    QCOMPARE(listed, QStringList{QStringLiteral("b")});
    QCOMPARE(form.TabStrip1->selectedIndex(), 4);
    QCOMPARE(form.notes().CurrentTab, qint16(4));
    QCOMPARE(form.Text1->text(), QStringLiteral("B"));
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("inicio y mas\r\n"));
    QCOMPARE(form.focusWidget(), static_cast<QWidget *>(form.Text1));
}

void TestKeys::goToNoteSeesTheTextBeingTyped() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    f.userSelects(5);
    form.Text1->setFocus();
    QTest::keyClicks(form.Text1, QStringLiteral("zanahoria "));
    QStringList listed;
    whenGoToNoteShows([&](GoToNote *dialog) {
        QTest::keyClicks(dialog->queryField(), QStringLiteral("zanah"));
        listed = dialog->listed();
        dialog->reject();
    });
    f.press(Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(listed, QStringList{QStringLiteral("c")});
}

void TestKeys::goToNoteEscapeChangesNothing() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    QStringList listed;
    whenGoToNoteShows([&](GoToNote *dialog) {
        listed = dialog->listed();
        QTest::keyClicks(dialog->queryField(), QStringLiteral("a"));
        QTest::keyClick(dialog->queryField(), Qt::Key_Escape);
    });
    const QStringList filesBefore = f.files();
    f.press(Qt::Key_P, Qt::ControlModifier);
    // Every note but the settings, in tab order.
    QCOMPARE(listed, (QStringList{QStringLiteral("Inicio"), QStringLiteral("a"),
                                  QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(form.TabStrip1->selectedIndex(), 1);
    QCOMPARE(f.files(), filesBefore);
}

void TestKeys::goToNoteArrowsMoveTheHighlight() {
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    whenGoToNoteShows([&](GoToNote *dialog) {
        QTest::keyClick(dialog->queryField(), Qt::Key_Down);
        QTest::keyClick(dialog->queryField(), Qt::Key_Down);
        QTest::keyClick(dialog->queryField(), Qt::Key_Up);
        QTest::keyClick(dialog->queryField(), Qt::Key_Return);
    });
    f.press(Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(form.TabStrip1->selectedIndex(), 3);
}

namespace {

QList<QPair<int, const QObject *>> s_events;

void recordEvent(QAccessibleEvent *event) {
    s_events.append(qMakePair(int(event->type()), static_cast<const QObject *>(event->object())));
}

} // namespace

void TestKeys::accessibleEvents() {
    // Under tests/run_accessible.sh, where assistive technology listens.
    const bool active = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                        QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000);
    if (!active) {
        if (qEnvironmentVariableIsSet("QUILLET_EXPECT_ACCESSIBILITY"))
            QFAIL("accessibility did not switch on under the accessibility bus");
        QSKIP("accessibility is not switched on for this platform (needs X11 and an "
              "accessibility bus)");
    }
    KeysFixture f;
    QVERIFY(f.active);
    Form1 &form = *f.form;
    const QObject *editor = form.Text1;
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordEvent);
    s_events.clear();
    // Ctrl+PgDown twice, to note "a" by way of "Ajustes", then on to "b":
    // the editor's new name is told, and a notification that names the
    // note is shown each time, which Orca speaks whatever has the focus.
    QStringList told;
    for (int i = 0; i < 3; ++i) {
        f.press(Qt::Key_PageDown, Qt::ControlModifier);
        for (const auto &[type, object] : std::as_const(s_events)) {
            QAccessibleInterface *shown =
                type == int(QAccessible::ObjectShow)
                    ? QAccessible::queryAccessibleInterface(const_cast<QObject *>(object))
                    : nullptr;
            if (shown && shown->role() == QAccessible::Notification)
                told.append(shown->text(QAccessible::Name));
        }
        if (i < 2)
            s_events.clear();
    }
    const bool renamed = s_events.contains(qMakePair(int(QAccessible::NameChanged), editor));
    QAccessible::installUpdateHandler(previous);
    QCOMPARE(told, (QStringList{QStringLiteral("Nota «a»"), QStringLiteral("Nota «b»")}));
    QVERIFY(renamed);
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Text1)->text(QAccessible::Name),
             QStringLiteral("Texto de la nota «b»"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.Text1));
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
