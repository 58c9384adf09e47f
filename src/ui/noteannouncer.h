#pragma once

#include <QWidget>

// Tells a screen reader which note the keys are in after a switch that
// leaves them in the editor (Ctrl+Tab, Ctrl+PgDn, Ctrl+P). The editor's name
// changes with the note, but Orca speaks no change of a name that Qt 6.4's
// AT-SPI bridge tells, and nothing else about the editor changes but its
// text. Orca does speak an object with the notification role as it is
// shown, whatever has the focus: this one is such an object, a transparent
// pixel in its parent's corner that is shown again with each note's name.
class NoteAnnouncer : public QWidget {
    Q_OBJECT
public:
    explicit NoteAnnouncer(QWidget *parent);

    // Shown again, named `words`.
    void announce(const QString &words);
};
