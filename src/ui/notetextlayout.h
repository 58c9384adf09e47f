#pragma once

#include <QPlainTextDocumentLayout>

// The editor's text layout. A change inside one line that makes the line
// taller or shorter moves only what lies below it, but the plain-text layout
// asks for the whole text area to be painted again; in a note of 1 MB that
// is most of what a letter costs when it wraps its line once more. Here the
// line whose height changed is told instead, with its height before, and
// the editor paints that line and moves what lies below it.
class NoteTextLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit NoteTextLayout(QTextDocument *document);

signals:
    // The line's height changed from `heightBefore`: it must be painted
    // again, and every line below it moved.
    void lineHeightChanged(const QTextBlock &block, qreal heightBefore);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    int m_blocks = 0; // the document's lines as of the last change
};
