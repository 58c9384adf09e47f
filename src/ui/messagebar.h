#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class NoteEditor;
class QLabel;
class QPushButton;
class QScrollArea;

// A bar across the top of the note editor for what only informs (a
// conflict, notes deleted outside, a refused slide, what start-up found), in
// the shape of KDE's message widget: an icon, the words and a button that
// closes it.
//
// It never takes the focus: the editor keeps it, so every key the user goes
// on typing lands in the note. The text moves down below the bar rather than
// under it. The bar comes next after the editor in the tab order, Escape on
// it closes it, and assistive technology meets it as a notification whose
// name is its text.
//
// Notices that come while one is shown join it, newest last.
class MessageBar : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Information, Warning };
    struct Notice {
        QString text;
        Kind kind = Kind::Information;
        // The text can be selected and copied, for paths the user may want to
        // take to a file manager.
        bool selectable = false;
    };

    explicit MessageBar(NoteEditor *editor);

    // Shows the notice, after those already shown.
    void add(const Notice &notice);
    // Hides the bar and forgets its notices, as its button does. The focus
    // goes back to the editor if it was on the bar.
    void dismiss();

    // The notices shown, in the order they came, a blank line between them;
    // empty when the bar is closed.
    QString text() const;
    // A warning when any notice shown is one.
    Kind kind() const;
    bool selectable() const;

    QLabel *label() const { return m_label; }
    QPushButton *closeButton() const { return m_close; }

    // The words of the close button, and its name for a screen reader.
    static const QString CloseCaption;
    static const QString CloseName;

signals:
    // The user closed the bar: what it said has been read.
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNotices();
    // The focus to the next (or previous) control of the window that takes
    // it from the Tab key, from the bar's button or words.
    void moveFocus(bool forward);
    void place();
    // The bar's colour for its kind; the background is this over the
    // window's colour, faintly.
    QColor accent() const;

    NoteEditor *m_editor;
    QLabel *m_icon;
    QScrollArea *m_scroll;
    QLabel *m_label;
    QPushButton *m_close;
    QList<Notice> m_notices;
    bool m_placing = false;
};
