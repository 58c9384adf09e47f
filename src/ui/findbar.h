#pragma once

#include <QFrame>

class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// A small bar over the editor's top right corner that finds text in the
// note shown. Each match is selected and scrolled into view; the search
// wraps at either end and ignores case. Nothing of the note changes.
class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(QPlainTextEdit *editor);

    // Shows the bar with the focus in its field, the last words selected.
    void open();
    // Hides the bar and gives the focus back to the editor, the match still
    // selected.
    void close();
    // The next or previous match after the selection; true when there is one.
    bool findNext();
    bool findPrevious();

    QLineEdit *field() const { return m_field; }
    // "Sin coincidencias" is shown.
    bool notFound() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool find(bool backward, bool fromSelectionStart);
    void place();

    QPlainTextEdit *m_editor;
    QWidget *m_viewport; // the editor's, which the bar is placed on
    QLineEdit *m_field;
    QLabel *m_status;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
};
