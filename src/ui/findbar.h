#pragma once

#include <QFrame>

class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

// A small bar over the editor's top right corner that finds text in the
// note shown. Each match is selected and scrolled into view; the search
// wraps at either end and ignores case. Finding changes nothing of the note;
// opened to replace, a second row replaces the match shown or every match.
// A match never spans a line end.
class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(QPlainTextEdit *editor);

    // Shows the bar with the focus in its field, the last words selected;
    // to find alone, or with the row that replaces them.
    enum class Mode { Find, Replace };
    void open(Mode mode = Mode::Find);
    // Hides the bar and gives the focus back to the editor, the match still
    // selected.
    void close();
    // The next or previous match after the selection; true when there is one.
    bool findNext();
    bool findPrevious();
    // Replaces the match selected, if the selection is one, and finds the
    // next; true when a match was replaced.
    bool replace();
    // Replaces every match of the note in one step that one undo takes
    // back; gives how many were replaced.
    int replaceAll();

    QLineEdit *field() const { return m_field; }
    QLineEdit *replacementField() const { return m_replacement; }
    bool replacing() const;
    // "Sin coincidencias" is shown.
    bool notFound() const;
    // What the bar says, if anything: no match, how many were replaced.
    QString status() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool find(bool backward, bool fromSelectionStart);
    bool selectionIsMatch() const;
    void say(const QString &words);
    void place();

    QPlainTextEdit *m_editor;
    QWidget *m_viewport; // the editor's, which the bar is placed on
    QLineEdit *m_field;
    QLabel *m_status;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
    QWidget *m_replaceRow;
    QLineEdit *m_replacement;
    QPushButton *m_replaceOne;
    QPushButton *m_replaceEvery;
};
