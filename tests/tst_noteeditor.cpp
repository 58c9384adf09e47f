#include "noteeditor.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

class TestNoteEditor : public QObject {
    Q_OBJECT
private slots:
    void everyCharacterSurvives_data();
    void everyCharacterSurvives();
    void enterMakesACrLf();
    void joiningLinesDropsTheirBreak();
    void pastedParagraphSeparatorStays();
    void typedParagraphSeparatorStays();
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

QTEST_MAIN(TestNoteEditor)
#include "tst_noteeditor.moc"
