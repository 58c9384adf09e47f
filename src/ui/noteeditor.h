#pragma once

#include <QPlainTextEdit>

#include <functional>
#include <optional>

// The note editor. Note texts are kept with CR LF line breaks; the editor
// shows them as lines. The conversion happens here and nowhere else, and it
// keeps every character: no-break spaces, tabs, U+2028, and a LF or U+2029
// inside a line, which the editor shows as a line break too but gives back
// as it was.
class NoteEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NoteEditor(QWidget *parent = nullptr);

    // Shows a note text. Raises textChanged() once, before it returns.
    void setText(const QString &crlfText);

    // Replaces the whole text with `crlfText` as one edit, which one undo
    // takes back: the undo history stays, as it does not with setText().
    void replaceAsOneEdit(const QString &crlfText);

    // The text with CR LF line breaks. Until the user edits it, this is
    // exactly the text last set, so showing a note and storing it back never
    // changes it, whatever line ends it holds.
    QString text() const;
    // The same text, made when the function is called, on any thread: what
    // is taken now is the document's characters alone, which costs little
    // even for a large note.
    std::function<QString()> textLater() const;

    // An action the context menu offers after the editor's own. The
    // spelling marker builds the menu, its own entries first, and takes the
    // editor's actions() after Qt's.
    void addContextAction(QAction *action) { addAction(action); }

    // Room above the text, inside the frame, for a bar that must not cover
    // the note: the text starts below it and scrolls as before.
    void setTopMargin(int pixels);
    // Where the user is in the text: the cursor's character position, the
    // number of the first line shown, and where a selection starts (-1 for
    // none, the cursor alone).
    struct Place {
        int cursor = 0;
        int firstLine = 0;
        int anchor = -1;
    };
    Place place() const;
    // Puts the cursor and the first line shown where place() found them in
    // the same text, within the text shown now. An editor not shown yet
    // takes the lines again when it is first shown, after the scroll to the
    // cursor that the first showing makes.
    void restorePlace(const Place &place);

protected:
    void showEvent(QShowEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Fusion draws the editor's frame alike with and without the focus, and
    // a scroll bar with nothing to scroll alike whatever its page step.
    bool styleIsFusion() const;
    // Runs a focus handler of the editor without the repaint of the whole
    // widget that QWidget asks for, where the style draws no focus on it.
    template <typename Handler> void withoutWholeRepaint(Handler handler);
    // Makes a change of the text with the scroll bar repainted only when
    // what it shows changes.
    template <typename Change> void withBarRepaintedIfItChanges(Change change);
    // QPlainTextEdit::setPlainText, with the scroll bar repainted only when
    // what it shows changes.
    void showPlainText(const QString &text);
    // Paints again a line whose height changed, and moves what lies below.
    void paintFromLine(const QTextBlock &block, qreal heightBefore);
    void makeLineLayouts();

    // Inserts text at the cursor, each U+2029 in it kept as a character.
    void insertKeepingSeparators(const QString &text);

    void showFirstLine(int line);

    QString m_shown;
    std::optional<int> m_firstLineOnShow;
    bool m_marked = false; // a line may remember a break other than CR LF
};
