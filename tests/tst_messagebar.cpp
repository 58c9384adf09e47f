#include "findbar.h"
#include "messagebar.h"
#include "noteeditor.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// A shown, active window with an editor and its bar, the focus in the
// editor, as the note window has them.
struct BarFixture {
    BarFixture() {
        window.resize(420, 340);
        editor->setGeometry(10, 30, 380, 290);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        editor->setFocus();
    }
    // The keys go where the focus is, as a keyboard's would.
    void type(const QString &text) const { QTest::keyClicks(QApplication::focusWidget(), text); }
    void press(Qt::Key key) const { QTest::keyClick(QApplication::focusWidget(), key); }
    // The top of the text, in the editor's coordinates.
    int textTop() const { return editor->viewport()->geometry().top(); }

    QWidget window;
    NoteEditor *editor = new NoteEditor(&window);
    MessageBar *bar = new MessageBar(editor);
    bool active = false;
};

const MessageBar::Notice Conflict{QStringLiteral("La nota «b» también cambió fuera del programa."),
                                  MessageBar::Kind::Information};
const MessageBar::Notice Rescue{
    QStringLiteral("Está a salvo en estos archivos:\n/home/ana/.local/state/quillet-notes/b.txt"),
    MessageBar::Kind::Warning, true};

QList<QPair<int, const QObject *>> s_events;

void recordEvent(QAccessibleEvent *event) {
    s_events.append(qMakePair(int(event->type()), static_cast<const QObject *>(event->object())));
}

} // namespace

class TestMessageBar : public QObject {
    Q_OBJECT
private slots:
    void appearsAboveTheTextWithoutTheFocus_data();
    void appearsAboveTheTextWithoutTheFocus();
    void keysTypedAfterItAppearsLandInTheEditor();
    void closes_data();
    void closes();
    void noticesJoinNewestLast();
    void longNoticeScrollsInsideTheUpperHalf();
    void reachedByTabAfterTheEditor_data();
    void reachedByTabAfterTheEditor();
    void tabGoesOnFromTheBar_data();
    void tabGoesOnFromTheBar();
    void escapeClosesTheFindBarFirst();
    void findBarMovesBelowIt();
    void screenReadersMeetANotification();
    void accessibleEvents();
};

void TestMessageBar::appearsAboveTheTextWithoutTheFocus_data() {
    QTest::addColumn<bool>("warning");
    QTest::newRow("conflict-informs") << false;
    QTest::newRow("rescue-warns-with-selectable-paths") << true;
}

void TestMessageBar::appearsAboveTheTextWithoutTheFocus() {
    QFETCH(bool, warning);
    const MessageBar::Notice notice = warning ? Rescue : Conflict;
    BarFixture f;
    QVERIFY(f.active);
    QVERIFY(f.bar->isHidden());
    const int top = f.textTop();

    f.bar->add(notice);

    QVERIFY(f.bar->isVisible());
    QCOMPARE(f.bar->text(), notice.text);
    QCOMPARE(f.bar->label()->text(), notice.text);
    QCOMPARE(f.bar->kind(), notice.kind);
    QCOMPARE(f.bar->label()->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard),
             notice.selectable);
    // The editor keeps the keyboard, and the window stays the active one.
    QCOMPARE(QApplication::focusWidget(), f.editor);
    QCOMPARE(QApplication::activeWindow(), &f.window);
    // At the top of the editor, inside its frame, over the text's width; the
    // text starts below it, the scroll bar beside it keeps its place.
    QCOMPARE(f.bar->geometry().top(), f.editor->contentsRect().top());
    QCOMPARE(f.bar->geometry().left(), f.editor->viewport()->geometry().left());
    QCOMPARE(f.bar->width(), f.editor->viewport()->width());
    QCOMPARE(f.textTop(), top + f.bar->height());
    QVERIFY(f.bar->height() >= f.bar->closeButton()->sizeHint().height());
    QCOMPARE(f.editor->verticalScrollBar()->parentWidget()->geometry().top(),
             f.editor->contentsRect().top());
}

void TestMessageBar::keysTypedAfterItAppearsLandInTheEditor() {
    BarFixture f;
    QVERIFY(f.active);
    f.type(QStringLiteral("antes "));
    f.bar->add(Conflict);
    // Space and Enter answered a message box and closed it unread.
    f.type(QStringLiteral("despues y mas"));
    f.press(Qt::Key_Space);
    f.press(Qt::Key_Return);
    f.type(QStringLiteral("fin"));
    QCOMPARE(f.editor->toPlainText(), QStringLiteral("antes despues y mas \nfin"));
    QCOMPARE(f.bar->text(), Conflict.text);
    QVERIFY(f.bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), f.editor);
}

void TestMessageBar::closes_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closed");
    QTest::newRow("escape-on-the-button") << "button"
                                          << "escape" << true;
    QTest::newRow("escape-on-the-selectable-words") << "words"
                                                    << "escape" << true;
    QTest::newRow("space-on-the-button") << "button"
                                         << "space" << true;
    QTest::newRow("enter-on-the-button") << "button"
                                         << "enter" << true;
    QTest::newRow("click-on-the-button") << "editor"
                                         << "click" << true;
    // The keyboard user closes what stands over the note without leaving it.
    QTest::newRow("escape-in-the-editor") << "editor"
                                          << "escape" << true;
    QTest::newRow("enter-on-the-words-leaves-it") << "words"
                                                  << "enter" << false;
}

void TestMessageBar::closes() {
    QFETCH(QString, focused);
    QFETCH(QString, how);
    QFETCH(bool, closed);
    BarFixture f;
    QVERIFY(f.active);
    const int top = f.textTop();
    f.bar->add(Rescue);
    QSignalSpy dismissed(f.bar, &MessageBar::dismissed);
    QWidget *target = f.editor;
    if (focused == QLatin1String("button"))
        target = f.bar->closeButton();
    else if (focused == QLatin1String("words"))
        target = f.bar->label();
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());

    if (how == QLatin1String("click"))
        QTest::mouseClick(f.bar->closeButton(), Qt::LeftButton);
    else
        f.press(how == QLatin1String("escape")  ? Qt::Key_Escape
                : how == QLatin1String("enter") ? Qt::Key_Return
                                                : Qt::Key_Space);

    QCOMPARE(f.bar->isHidden(), closed);
    QCOMPARE(dismissed.count(), closed ? 1 : 0);
    QCOMPARE(f.bar->text().isEmpty(), closed);
    if (closed) {
        // The keyboard is back in the note, whose text has its room back.
        QCOMPARE(QApplication::focusWidget(), f.editor);
        QCOMPARE(f.textTop(), top);
    }
    // No key pressed on the bar reached the note under it.
    QCOMPARE(f.editor->toPlainText(), QString());
}

void TestMessageBar::noticesJoinNewestLast() {
    BarFixture f;
    QVERIFY(f.active);
    f.bar->add(Conflict);
    const int oneHigh = f.bar->height();
    f.bar->add(Rescue);
    QCOMPARE(f.bar->text(), Conflict.text + QStringLiteral("\n\n") + Rescue.text);
    QCOMPARE(f.bar->label()->text(), f.bar->text());
    // The strongest look of the two, and the paths selectable.
    QCOMPARE(f.bar->kind(), MessageBar::Kind::Warning);
    QVERIFY(f.bar->selectable());
    QVERIFY(f.bar->height() > oneHigh);
    QCOMPARE(f.editor->findChildren<MessageBar *>().size(), 1);
    QCOMPARE(QApplication::focusWidget(), f.editor);

    // Once closed, the next notice stands alone.
    f.bar->dismiss();
    f.bar->add(Conflict);
    QCOMPARE(f.bar->text(), Conflict.text);
    QCOMPARE(f.bar->kind(), MessageBar::Kind::Information);
    QVERIFY(!f.bar->selectable());
    QCOMPARE(f.bar->height(), oneHigh);
}

void TestMessageBar::longNoticeScrollsInsideTheUpperHalf() {
    BarFixture f;
    QVERIFY(f.active);
    QStringList names;
    for (int i = 0; i < 80; ++i)
        names.append(QStringLiteral("nota %1").arg(i));
    f.bar->add({names.join(QLatin1Char('\n'))});
    QVERIFY(f.bar->isVisible());
    // The lower half of the editor, where the save indicator stands, stays
    // clear; the words scroll.
    QVERIFY(f.bar->height() <= f.editor->contentsRect().height() / 2);
    QTRY_VERIFY(f.bar->findChild<QScrollArea *>()->verticalScrollBar()->isVisible());
    // Resized smaller, the editor keeps its lower half.
    f.editor->resize(380, 150);
    QVERIFY(f.bar->height() <= f.editor->contentsRect().height() / 2);
    QCOMPARE(f.textTop(), f.editor->contentsRect().top() + f.bar->height());
}

void TestMessageBar::reachedByTabAfterTheEditor_data() {
    QTest::addColumn<bool>("selectable");
    QTest::newRow("the-button-next") << false;
    QTest::newRow("selectable-words-then-the-button") << true;
}

void TestMessageBar::reachedByTabAfterTheEditor() {
    QFETCH(bool, selectable);
    BarFixture f;
    QVERIFY(f.active);
    f.bar->add(selectable ? Rescue : Conflict);
    // The controls Tab reaches after the editor, as it walks the chain.
    QList<QWidget *> next;
    for (QWidget *w = f.editor->nextInFocusChain(); w != f.editor && next.size() < 2;
         w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            next.append(w);
    }
    const QList<QWidget *> expected = selectable
                                          ? QList<QWidget *>{f.bar->label(), f.bar->closeButton()}
                                          : QList<QWidget *>{f.bar->closeButton()};
    QCOMPARE(next.mid(0, expected.size()), expected);
    QCOMPARE(f.bar->closeButton()->accessibleName(), MessageBar::CloseName);
    QCOMPARE(f.bar->closeButton()->text(), MessageBar::CloseCaption);
}

void TestMessageBar::tabGoesOnFromTheBar_data() {
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QString>("reached");
    QTest::newRow("tab-from-the-button-to-the-next-control") << false << false << "after";
    QTest::newRow("shift-tab-from-the-button-to-the-note") << false << true << "editor";
    QTest::newRow("shift-tab-from-the-button-to-the-words") << true << true << "words";
}

void TestMessageBar::tabGoesOnFromTheBar() {
    QFETCH(bool, selectable);
    QFETCH(bool, backward);
    QFETCH(QString, reached);
    BarFixture f;
    // A control after the note and its bar in the window's order, as the
    // note window has.
    auto *after = new QPushButton(QStringLiteral("Nuevo"), &f.window);
    after->setGeometry(10, 2, 80, 24);
    after->show();
    QWidget::setTabOrder(f.bar->closeButton(), after);
    QVERIFY(f.active);
    f.bar->add(selectable ? Rescue : Conflict);
    f.bar->closeButton()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.bar->closeButton()->hasFocus());

    if (backward)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    else
        f.press(Qt::Key_Tab);

    QWidget *expected = reached == QLatin1String("after")    ? static_cast<QWidget *>(after)
                        : reached == QLatin1String("editor") ? static_cast<QWidget *>(f.editor)
                                                             : f.bar->label();
    QCOMPARE(QApplication::focusWidget(), expected);
    // The key moved the focus and typed nothing, and the bar stays up.
    QCOMPARE(f.editor->toPlainText(), QString());
    QVERIFY(f.bar->isVisible());
}

void TestMessageBar::escapeClosesTheFindBarFirst() {
    BarFixture f;
    QVERIFY(f.active);
    f.bar->add(Conflict);
    auto *find = new FindBar(f.editor);
    find->open();
    f.editor->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(f.editor->hasFocus());

    f.press(Qt::Key_Escape);
    QVERIFY(find->isHidden());
    QVERIFY(f.bar->isVisible());
    f.press(Qt::Key_Escape);
    QVERIFY(f.bar->isHidden());
    QCOMPARE(QApplication::focusWidget(), f.editor);
}

void TestMessageBar::findBarMovesBelowIt() {
    BarFixture f;
    QVERIFY(f.active);
    auto *find = new FindBar(f.editor);
    find->open();
    f.bar->add(Conflict);
    // Both stay in view: the find bar keeps to the top of the text.
    QCOMPARE(find->geometry().top(), f.textTop());
    QVERIFY(!find->geometry().intersects(f.bar->geometry()));
    f.bar->dismiss();
    QCOMPARE(find->geometry().top(), f.textTop());
}

void TestMessageBar::screenReadersMeetANotification() {
    BarFixture f;
    f.bar->add(Conflict);
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(f.bar);
    QVERIFY(alert);
    QCOMPARE(alert->role(), QAccessible::Notification);
    QCOMPARE(alert->text(QAccessible::Name), Conflict.text);
    f.bar->add(Rescue);
    QCOMPARE(alert->text(QAccessible::Name), f.bar->text());
    f.bar->dismiss();
    QVERIFY(alert->state().invisible);
}

void TestMessageBar::accessibleEvents() {
    // Under tests/run_accessible.sh, where assistive technology listens.
    const bool active = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                        QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000);
    if (!active) {
        if (qEnvironmentVariableIsSet("QUILLET_EXPECT_ACCESSIBILITY"))
            QFAIL("accessibility did not switch on under the accessibility bus");
        QSKIP("accessibility is not switched on for this platform (needs X11 and an "
              "accessibility bus)");
    }
    BarFixture f;
    const QObject *barObject = f.bar;
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordEvent);
    s_events.clear();
    f.bar->add(Conflict);
    // Shown: AT-SPI tells the alert's showing, and its name is the text.
    const bool shown = s_events.contains(qMakePair(int(QAccessible::ObjectShow), barObject));
    const bool named = s_events.contains(qMakePair(int(QAccessible::NameChanged), barObject));
    s_events.clear();
    // A notice that joins it changes the name, which is told again.
    f.bar->add(Rescue);
    const bool renamed = s_events.contains(qMakePair(int(QAccessible::NameChanged), barObject));
    QAccessible::installUpdateHandler(previous);
    QVERIFY(shown);
    QVERIFY(named);
    QVERIFY(renamed);
}

QTEST_MAIN(TestMessageBar)
#include "tst_messagebar.moc"
