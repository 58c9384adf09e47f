#include "noteeditor.h"

#include <QTextDocument>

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
    setPlainText(toEditorText(crlfText));
}

QString NoteEditor::text() const {
    if (!document()->isModified())
        return m_shown;
    return fromEditorText(toPlainText());
}

QString NoteEditor::toEditorText(const QString &crlfText) {
    QString text = crlfText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString NoteEditor::fromEditorText(const QString &editorText) {
    QString text = editorText;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}
