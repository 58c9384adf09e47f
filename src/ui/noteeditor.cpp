#include "noteeditor.h"

#include "notetextlayout.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The editor makes a new line of each of these. A line that began at one
// of them remembers which in its block's state; the other lines began at a
// CR LF, and their state is the editor's default, -1.
bool breaksLine(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

constexpr int CrLf = -1;

// The line break at `i` of a note text, if one is there: the mark its line
// remembers (CrLf for CR LF, else the character) and how many characters
// it takes.
struct Break {
    int mark;
    qsizetype length;
};
std::optional<Break> breakAt(const QString &text, qsizetype i) {
    const QChar c = text[i];
    if (!breaksLine(c))
        return std::nullopt;
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
        return Break{CrLf, 2};
    return Break{c.unicode(), 1};
}

// A line of the document that began at another break than CR LF: its number,
// and the break.
using Mark = std::pair<int, char16_t>;

// The document's characters, its lines joined by U+2029, as a note text: each
// line's break is CR LF or the one its line remembers.
QString joinedLines(const QString &raw, const std::vector<Mark> &marks) {
    const qsizetype breaks = raw.count(QChar::ParagraphSeparator);
    QString text(raw.size() + breaks, Qt::Uninitialized);
    QChar *out = text.data();
    auto mark = marks.begin();
    int line = 0;
    for (const QChar c : raw) {
        if (c != QChar::ParagraphSeparator) {
            *out++ = c;
            continue;
        }
        ++line;
        if (mark != marks.end() && mark->first == line) {
            *out++ = QChar(mark->second);
            ++mark;
        } else {
            *out++ = QLatin1Char('\r');
            *out++ = QLatin1Char('\n');
        }
    }
    text.truncate(out - text.constData());
    return text;
}

// What a scroll bar shows of its state: where the style puts its handle,
// and whether it stands at an end. A note of 10,000 lines that grows by one
// moves the handle less than a pixel, and a bar with nothing to scroll has
// its handle fill the groove whatever the page step.
struct BarLook {
    QRect handle;
    bool scrolls = false;
    bool atStart = false;
    bool atEnd = false;
    bool enabled = true;
    bool operator==(const BarLook &) const = default;
};

BarLook lookOf(const QScrollBar &bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    const QRect handle = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, &bar);
    return {handle, bar.minimum() != bar.maximum(), bar.value() == bar.minimum(),
            bar.value() == bar.maximum(), bar.isEnabled()};
}

// The lines that began at another break than CR LF.
std::vector<Mark> marksOf(const QTextDocument &document) {
    std::vector<Mark> marks;
    int line = 0;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next(), ++line) {
        if (block.userState() > 0)
            marks.emplace_back(line, static_cast<char16_t>(block.userState()));
    }
    return marks;
}

// Puts the marks of a text back on its lines, as one step of the document's
// undo: when that step is undone, or when it is done again.
class LineMarks final : public QAbstractUndoItem {
public:
    enum class When { Undone, Redone };
    LineMarks(QTextDocument *document, std::vector<Mark> marks, When when, bool *marked)
        : m_document(document)
        , m_marks(std::move(marks))
        , m_when(when)
        , m_marked(marked) {}
    void undo() override {
        if (m_when == When::Undone)
            apply();
    }
    void redo() override {
        if (m_when == When::Redone)
            apply();
    }

private:
    void apply() {
        auto mark = m_marks.begin();
        int line = 0;
        for (QTextBlock block = m_document->firstBlock(); block.isValid();
             block = block.next(), ++line) {
            const bool marked = mark != m_marks.end() && mark->first == line;
            block.setUserState(marked ? int(mark->second) : CrLf);
            if (marked)
                ++mark;
        }
        *m_marked = *m_marked || !m_marks.empty();
    }

    QTextDocument *m_document;
    std::vector<Mark> m_marks;
    When m_when;
    bool *m_marked;
};

} // namespace

NoteEditor::NoteEditor(QWidget *parent)
    : QPlainTextEdit(parent) {
    auto *doc = new QTextDocument(this);
    auto *layout = new NoteTextLayout(doc);
    layout->setPaintDevice(viewport());
    doc->setDocumentLayout(layout);
    doc->setDefaultFont(font());
    setDocument(doc);
    connect(layout, &NoteTextLayout::lineHeightChanged, this, &NoteEditor::paintFromLine);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
}

void NoteEditor::setTopMargin(int pixels) {
    if (viewportMargins().top() != pixels)
        setViewportMargins(0, pixels, 0, 0);
}

void NoteEditor::setText(const QString &crlfText) {
    m_shown = crlfText;
    m_firstLineOnShow.reset();
    m_marked = false;
    // Which line break ended each line, in order.
    std::vector<int> breaks;
    bool special = false;
    const qsizetype size = crlfText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const std::optional<Break> found = breakAt(crlfText, i);
        if (!found)
            continue;
        breaks.push_back(found->mark);
        special = special || found->mark != CrLf;
        i += found->length - 1;
    }
    if (!special) {
        showPlainText(crlfText);
        return;
    }
    // The marks are no edit: they raise no change of their own.
    showPlainText(crlfText);
    m_marked = true;
    QTextBlock block = document()->firstBlock().next();
    for (const int mark : breaks) {
        if (!block.isValid())
            break;
        block.setUserState(mark);
        block = block.next();
    }
}

void NoteEditor::replaceAsOneEdit(const QString &crlfText) {
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // The break a line began at is its block's state, which the document's
    // undo does not keep: the edit puts the marks back itself, those of the
    // text before when it is undone, its own when it is done again.
    document()->appendUndoItem(
        new LineMarks(document(), marksOf(*document()), LineMarks::When::Undone, &m_marked));
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Line by line, as setText() breaks them, each line remembering a break
    // other than CR LF.
    qsizetype start = 0;
    const qsizetype size = crlfText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const std::optional<Break> found = breakAt(crlfText, i);
        if (!found)
            continue;
        cursor.insertText(crlfText.mid(start, i - start));
        cursor.insertBlock();
        cursor.block().setUserState(found->mark);
        m_marked = m_marked || found->mark != CrLf;
        i += found->length - 1;
        start = i + 1;
    }
    cursor.insertText(crlfText.mid(start));
    document()->appendUndoItem(
        new LineMarks(document(), marksOf(*document()), LineMarks::When::Redone, &m_marked));
    cursor.endEditBlock();
    cursor.setPosition(0);
    setTextCursor(cursor);
    makeLineLayouts();
}

QString NoteEditor::text() const {
    return textLater()();
}

std::function<QString()> NoteEditor::textLater() const {
    if (!document()->isModified())
        return [shown = m_shown] { return shown; };
    // The characters as stored, each line's break a U+2029: the plain-text
    // export would turn a no-break space into a space and U+2028 into a
    // line break.
    QString raw = document()->toRawText();
    std::vector<Mark> marks;
    if (m_marked) {
        int line = 0;
        for (QTextBlock block = document()->firstBlock(); block.isValid();
             block = block.next(), ++line) {
            if (block.userState() > 0)
                marks.emplace_back(line, static_cast<char16_t>(block.userState()));
        }
    }
    return [raw = std::move(raw), marks = std::move(marks)] { return joinedLines(raw, marks); };
}

NoteEditor::Place NoteEditor::place() const {
    const QTextCursor cursor = textCursor();
    return {cursor.position(), firstVisibleBlock().blockNumber(),
            cursor.hasSelection() ? cursor.anchor() : -1};
}

void NoteEditor::restorePlace(const Place &place) {
    // A text changed since (outside the program) may be shorter: the place
    // stays within it.
    const int last = document()->characterCount() - 1;
    QTextCursor cursor = textCursor();
    if (place.anchor >= 0) {
        cursor.setPosition(std::clamp(place.anchor, 0, last));
        cursor.setPosition(std::clamp(place.cursor, 0, last), QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(std::clamp(place.cursor, 0, last));
    }
    setTextCursor(cursor);
    showFirstLine(place.firstLine);
    if (!isVisible())
        m_firstLineOnShow = place.firstLine;
}

void NoteEditor::showFirstLine(int line) {
    // The scroll bar counts the lines the layout has made, a wrapped line
    // as several: the line's first, as the layout counts now, goes on top.
    const QTextBlock block =
        document()->findBlockByNumber(std::clamp(line, 0, document()->blockCount() - 1));
    verticalScrollBar()->setValue(block.firstLineNumber());
}

void NoteEditor::showEvent(QShowEvent *event) {
    QPlainTextEdit::showEvent(event);
    if (const std::optional<int> line = std::exchange(m_firstLineOnShow, std::nullopt))
        showFirstLine(*line);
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
    withBarRepaintedIfItChanges([&] { QPlainTextEdit::keyPressEvent(event); });
}

void NoteEditor::inputMethodEvent(QInputMethodEvent *event) {
    withBarRepaintedIfItChanges([&] { QPlainTextEdit::inputMethodEvent(event); });
}

void NoteEditor::paintFromLine(const QTextBlock &block, qreal heightBefore) {
    // What lies above the line stays where it is. What lies below it is the
    // same text one line lower or higher: on whole pixels it is moved as it
    // was painted, which costs far less than laying out and drawing every
    // glyph again, and only the line and what the move uncovers are painted.
    const QRect area = viewport()->rect();
    const QRectF line = blockBoundingGeometry(block).translated(contentOffset());
    const int top = std::max(area.top(), static_cast<int>(std::floor(line.top())) - 1);
    if (top > area.bottom())
        return;
    const qreal shift = line.height() - heightBefore;
    const qreal bottomBefore = line.top() + heightBefore;
    const bool wholePixels = shift == std::round(shift) && line.top() == std::round(line.top());
    if (wholePixels && bottomBefore > area.top() && bottomBefore <= area.bottom()) {
        const int from = static_cast<int>(bottomBefore);
        viewport()->scroll(0, static_cast<int>(shift),
                           QRect(area.left(), from, area.width(), area.bottom() + 1 - from));
        const int bottom = static_cast<int>(std::ceil(std::max(line.bottom(), bottomBefore))) + 1;
        const QRect changed(area.left(), top, area.width(),
                            std::min(bottom, area.bottom() + 1) - top);
        viewport()->update(changed);
        emit updateRequest(changed, 0);
        return;
    }
    const QRect below(area.left(), top, area.width(), area.bottom() + 1 - top);
    viewport()->update(below);
    emit updateRequest(below, 0);
}

void NoteEditor::focusInEvent(QFocusEvent *event) {
    withoutWholeRepaint([&] { QPlainTextEdit::focusInEvent(event); });
}

void NoteEditor::focusOutEvent(QFocusEvent *event) {
    withoutWholeRepaint([&] { QPlainTextEdit::focusOutEvent(event); });
}

bool NoteEditor::styleIsFusion() const {
    return style()->inherits("QFusionStyle");
}

template <typename Handler> void NoteEditor::withoutWholeRepaint(Handler handler) {
    // QWidget repaints the whole editor when the focus comes or goes, for a
    // style that shows the focus on the frame. A click on a tab takes the
    // focus, and that repaint reaches the scroll bar and the pane under the
    // frame, the dearest part of a tab switch to paint. The text cursor and
    // the selection ask for their own repaints of the text area.
    if (!updatesEnabled() || !styleIsFusion()) {
        handler();
        return;
    }
    setAttribute(Qt::WA_UpdatesDisabled, true);
    handler();
    setAttribute(Qt::WA_UpdatesDisabled, false);
}

template <typename Change> void NoteEditor::withBarRepaintedIfItChanges(Change change) {
    // A change of the text sets the scroll bar's range and page step again,
    // and each change repaints the bar, and the pane under it, even when it
    // looks the same: a short note shown after another has nothing to scroll
    // either, and a letter that makes a long note one line longer moves the
    // handle less than a pixel.
    QScrollBar *bar = verticalScrollBar();
    if (!bar->updatesEnabled() || !styleIsFusion()) {
        change();
        return;
    }
    const BarLook before = lookOf(*bar);
    bar->setAttribute(Qt::WA_UpdatesDisabled, true);
    change();
    bar->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (lookOf(*bar) != before)
        bar->update();
}

void NoteEditor::showPlainText(const QString &text) {
    withBarRepaintedIfItChanges([&] { setPlainText(text); });
    makeLineLayouts();
}

void NoteEditor::makeLineLayouts() {
    // When the widest line laid out so far grows narrower, which a letter
    // that wraps a word onto the next line often does, the plain-text layout
    // looks at every line of the note for the widest, and makes a layout for
    // each line that has none: some 10,000 of them for a note of 1 MB, in
    // the middle of a key. They are made here instead, with the text, so
    // that the key finds them made and that look costs little.
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        block.layout();
}

void NoteEditor::insertKeepingSeparators(const QString &text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const QStringList parts = text.split(QChar::ParagraphSeparator);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            cursor.insertBlock();
            cursor.block().setUserState(QChar::ParagraphSeparator);
            m_marked = true;
        }
        cursor.insertText(parts[i]);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}
