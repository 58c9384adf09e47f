#pragma once

#include <QPlainTextDocumentLayout>

// The editor's text layout. A change inside one line that makes the line
// taller or shorter moves only what lies below it, but the plain-text layout
// asks for the whole text area to be painted again; in a note of 1 MB that
// is most of what a letter costs when it wraps its line once more. Here the
// line whose height changed is told instead, and the editor paints from
// that line down.
class NoteTextLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit NoteTextLayout(QTextDocument *document);

signals:
    // The line's height changed: it and every line below it moved or must
    // be painted again.
    void lineHeightChanged(const QTextBlock &block);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    int m_blocks = 0; // the document's lines as of the last change
};
