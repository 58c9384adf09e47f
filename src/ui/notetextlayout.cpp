#include "notetextlayout.h"

#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

NoteTextLayout::NoteTextLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
    , m_blocks(document->blockCount()) {}

void NoteTextLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument *doc = document();
    const QTextBlock block = doc->findBlock(from);
    const bool withinOneLine =
        block.isValid() && block.length() > 0 && block.isVisible() &&
        doc->blockCount() == m_blocks &&
        block == doc->findBlock(std::max(0, from + charsRemoved + charsAdded - 1));
    m_blocks = doc->blockCount();
    if (!withinOneLine) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        return;
    }
    // The layout tells an edit within one line through three signals: the
    // size of the text (the scroll bar's range), and then either that line
    // or everything. What it tells is held back and told again, the last
    // as the line alone when its height changed.
    const qreal heightBefore = blockBoundingRect(block).height();
    const QSizeF sizeBefore = documentSize();
    {
        const QSignalBlocker quiet(this);
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }
    const QSizeF size = documentSize();
    // The scroll bar first: it may scroll the text, and what is painted
    // again is found where the line stands after that.
    if (size != sizeBefore)
        emit documentSizeChanged(size);
    if (blockBoundingRect(block).height() == heightBefore)
        emit updateBlock(block);
    else
        emit lineHeightChanged(block, heightBefore);
}
