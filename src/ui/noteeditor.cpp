#include "noteeditor.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The editor makes a new line of each of these. A line that began at one
// of them remembers which in its block's state; the other lines began at a
// CR LF, and their state is the editor's default, -1.
bool breaksLine(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

constexpr int CrLf = -1;

} // namespace

NoteEditor::NoteEditor(QWidget *parent)
    : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
}

void NoteEditor::setText(const QString &crlfText) {
    m_shown = crlfText;
    // Which line break ended each line, in order.
    std::vector<int> breaks;
    bool special = false;
    const qsizetype size = crlfText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = crlfText[i];
        if (!breaksLine(c))
            continue;
        if (c == QLatin1Char('\r') && i + 1 < size && crlfText[i + 1] == QLatin1Char('\n')) {
            breaks.push_back(CrLf);
            ++i;
        } else {
            breaks.push_back(c.unicode());
            special = true;
        }
    }
    if (!special) {
        setPlainText(crlfText);
        return;
    }
    // The marks are no edit: they raise no change of their own.
    setPlainText(crlfText);
    QTextBlock block = document()->firstBlock().next();
    for (const int mark : breaks) {
        if (!block.isValid())
            break;
        block.setUserState(mark);
        block = block.next();
    }
}

QString NoteEditor::text() const {
    if (!document()->isModified())
        return m_shown;
    QString text;
    text.reserve(document()->characterCount() + document()->blockCount());
    for (QTextBlock block = document()->firstBlock(); block.isValid();) {
        // The block's own characters, as stored: the plain-text export would
        // turn a no-break space into a space and U+2028 into a line break.
        text.append(block.text());
        block = block.next();
        if (!block.isValid())
            break;
        const int mark = block.userState();
        if (mark > 0)
            text.append(QChar(mark));
        else
            text.append(QStringLiteral("\r\n"));
    }
    return text;
}

void NoteEditor::insertFromMimeData(const QMimeData *source) {
    const QString pasted = source ? source->text() : QString();
    if (!pasted.contains(QChar::ParagraphSeparator)) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    insertKeepingSeparators(pasted);
}

void NoteEditor::keyPressEvent(QKeyEvent *event) {
    if (!isReadOnly() && event->text().contains(QChar::ParagraphSeparator)) {
        insertKeepingSeparators(event->text());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteEditor::insertKeepingSeparators(const QString &text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const QStringList parts = text.split(QChar::ParagraphSeparator);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            cursor.insertBlock();
            cursor.block().setUserState(QChar::ParagraphSeparator);
        }
        cursor.insertText(parts[i]);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}
