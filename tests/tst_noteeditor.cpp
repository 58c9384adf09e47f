#include "noteeditor.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <QVBoxLayout>
#include <functional>
#include <future>

namespace {

// n lines "línea 1" to "línea n" with CR LF breaks.
QString lines(int n) {
    QStringList all;
    for (int i = 1; i <= n; ++i)
        all.append(QStringLiteral("línea %1").arg(i));
    return all.join(QStringLiteral("\r\n"));
}

// What the window shows of `widget` now: the pixels on the screen, stale or
// not, unlike a grab, which paints afresh.
QImage onScreen(const QWidget &widget) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QRect area(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    return widget.screen()
        ->grabWindow(widget.window()->winId())
        .toImage()
        .copy(area)
        .convertToFormat(QImage::Format_RGB32);
}

QImage barOnScreen(const NoteEditor &editor) {
    return onScreen(*editor.verticalScrollBar());
}

} // namespace

class TestNoteEditor : public QObject {
    Q_OBJECT
private slots:
    void everyCharacterSurvives_data();
    void everyCharacterSurvives();
    void replaceAsOneEditKeepsEveryCharacterAndOneUndoTakesItBack_data();
    void replaceAsOneEditKeepsEveryCharacterAndOneUndoTakesItBack();
    void textMadeLaterIsTheTextOfItsMoment();
    void enterMakesACrLf();
    void joiningLinesDropsTheirBreak();
    void pastedParagraphSeparatorStays();
    void typedParagraphSeparatorStays();
    void scrollBarShowsTheNewText_data();
    void scrollBarShowsTheNewText();
    void focusLeavingLeavesNoCursorBehind();
    void lineThatChangesHeightMovesWhatIsBelow_data();
    void lineThatChangesHeightMovesWhatIsBelow();
};

void TestNoteEditor::everyCharacterSurvives_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("no-break-space") << QStringLiteral("a\u00a0b");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("line-separator") << QStringLiteral("a\u2028b");
    QTest::newRow("paragraph-separator-inside-a-line") << QStringLiteral("a\u2029b");
    QTest::newRow("lone-lf-inside-a-line") << QStringLiteral("uno\ndos");
    QTest::newRow("crlf-lines-with-all-of-them")
        << QStringLiteral("\u00a0\r\n\t\u2028\r\nx\ny\u2029z\r\n");
}

void TestNoteEditor::everyCharacterSurvives() {
    QFETCH(QString, text);
    NoteEditor editor;
    editor.setText(text);
    QCOMPARE(editor.text(), text);
    // Edited at the end: everything before comes back as it was.
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    editor.setTextCursor(cursor);
    QTest::keyClicks(&editor, QStringLiteral("!"));
    QCOMPARE(editor.text(), text + QLatin1Char('!'));
}

void TestNoteEditor::replaceAsOneEditKeepsEveryCharacterAndOneUndoTakesItBack_data() {
    everyCharacterSurvives_data();
    QTest::newRow("empty-text") << QString();
    QTest::newRow("ends-in-a-line-break") << QStringLiteral("uno\r\ndos\r\n");
}

void TestNoteEditor::replaceAsOneEditKeepsEveryCharacterAndOneUndoTakesItBack() {
    QFETCH(QString, text);
    NoteEditor editor;
    editor.setText(QStringLiteral("antes\nde\r\nesto"));
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    editor.setTextCursor(cursor);
    QTest::keyClicks(&editor, QStringLiteral(" y mas"));
    const QString typed = editor.text();
    editor.replaceAsOneEdit(text);
    QCOMPARE(editor.text(), text);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.text(), typed);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor.text(), text);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.text(), typed);
    // The typing before it is one undo further back, as it was.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.text(), QStringLiteral("antes\nde\r\nesto"));
}

void TestNoteEditor::textMadeLaterIsTheTextOfItsMoment() {
    NoteEditor editor;
    const QString text = QStringLiteral("uno\u2029dos\r\ntres\u00a0");
    editor.setText(text);
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("cuatro"));
    const std::function<QString()> later = editor.textLater();
    // What is typed after it was taken is not in it, and it is made on
    // another thread as well as on this one.
    QTest::keyClicks(&editor, QStringLiteral(" y mas"));
    const QString made = std::async(std::launch::async, later).get();
    QCOMPARE(made, text + QStringLiteral("\r\ncuatro"));
    QCOMPARE(editor.text(), made + QStringLiteral(" y mas"));
}

void TestNoteEditor::enterMakesACrLf() {
    NoteEditor editor;
    editor.setText(QStringLiteral("uno\ndos"));
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("tres"));
    QCOMPARE(editor.text(), QStringLiteral("uno\ndos\r\ntres"));
    // Enter at the start of the line that began at the LF keeps that LF.
    cursor.setPosition(4);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.text(), QStringLiteral("uno\n\r\ndos\r\ntres"));
}

void TestNoteEditor::joiningLinesDropsTheirBreak() {
    NoteEditor editor;
    editor.setText(QStringLiteral("a\u2029b\r\nc"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(2);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(editor.text(), QStringLiteral("ab\r\nc"));
}

void TestNoteEditor::pastedParagraphSeparatorStays() {
    NoteEditor editor;
    editor.setText(QStringLiteral("ab"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(1);
    editor.setTextCursor(cursor);
    auto *data = new QMimeData;
    data->setText(QStringLiteral("1\u20292"));
    QApplication::clipboard()->setMimeData(data);
    editor.paste();
    QCOMPARE(editor.text(), QStringLiteral("a1\u20292b"));
}

void TestNoteEditor::typedParagraphSeparatorStays() {
    NoteEditor editor;
    editor.setText(QStringLiteral("ab"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(1);
    editor.setTextCursor(cursor);
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::ParagraphSeparator));
    QApplication::sendEvent(&editor, &key);
    QCOMPARE(editor.text(), QStringLiteral("a\u2029b"));
}

void TestNoteEditor::scrollBarShowsTheNewText_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("scrolledToEnd");
    QTest::addColumn<QString>("after");
    QTest::newRow("short-after-short-of-other-length") << lines(2) << false << lines(5);
    QTest::newRow("short-after-long") << lines(300) << false << lines(2);
    QTest::newRow("long-after-short") << lines(2) << false << lines(300);
    QTest::newRow("longer-after-long") << lines(20) << false << lines(300);
    QTest::newRow("long-after-long-scrolled-to-its-end") << lines(300) << true << lines(300);
}

void TestNoteEditor::scrollBarShowsTheNewText() {
    QFETCH(QString, before);
    QFETCH(bool, scrolledToEnd);
    QFETCH(QString, after);
    NoteEditor editor;
    editor.resize(300, 200);
    editor.setText(before);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    if (scrolledToEnd)
        editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
    barOnScreen(editor);
    editor.setText(after);

    NoteEditor fresh;
    fresh.resize(300, 200);
    fresh.setText(after);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QCOMPARE(barOnScreen(editor), barOnScreen(fresh));
}

void TestNoteEditor::focusLeavingLeavesNoCursorBehind() {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QLineEdit(&window);
    auto *editor = new NoteEditor(&window);
    layout->addWidget(other);
    layout->addWidget(editor);
    editor->setText(lines(30));
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    const QImage withCursor = onScreen(*editor);

    other->setFocus();
    QTRY_VERIFY(!editor->hasFocus());
    const QImage shown = onScreen(*editor);
    QCOMPARE(shown, editor->grab().toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY(shown != withCursor);
}

void TestNoteEditor::lineThatChangesHeightMovesWhatIsBelow_data() {
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<bool>("takenBack");
    // A paragraph in the middle of the view, lines above and below it.
    QTest::newRow("letter-wraps-its-line-once-more") << 1 << 0 << false;
    QTest::newRow("letter-taken-back-unwraps-its-line") << 1 << 0 << true;
    // The text area starts inside the note, the bar's handle in mid-groove.
    QTest::newRow("wrap-in-a-long-note-scrolled-down") << 40 << 120 << false;
}

void TestNoteEditor::lineThatChangesHeightMovesWhatIsBelow() {
    QFETCH(int, notes);
    QFETCH(int, firstLine);
    QFETCH(bool, takenBack);
    QStringList text;
    for (int i = 0; i < notes; ++i) {
        text.append(lines(6));
        text.append(QStringLiteral("un párrafo largo que ocupa más de una línea del editor y "
                                   "sigue hasta que la siguiente letra lo parte otra vez"));
        text.append(lines(6));
    }
    NoteEditor editor;
    editor.resize(300, 200);
    editor.setText(text.join(QStringLiteral("\r\n")));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.restorePlace({0, firstLine});
    // The paragraph shown, its end where the next letter makes a new line.
    const QTextBlock paragraph = editor.document()->findBlockByNumber(firstLine + 6);
    QTextCursor cursor(paragraph);
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
    onScreen(editor);
    const int wrapped = paragraph.lineCount();
    while (paragraph.lineCount() == wrapped)
        QTest::keyClick(&editor, Qt::Key_X);
    if (takenBack) {
        onScreen(editor);
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QCOMPARE(paragraph.lineCount(), wrapped);
    }
    // What is on the screen is what the editor paints afresh: the lines
    // below moved, and the bar shows the new length.
    QCOMPARE(onScreen(editor), editor.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(TestNoteEditor)
#include "tst_noteeditor.moc"
