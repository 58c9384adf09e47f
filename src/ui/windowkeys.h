#pragma once

#include <QObject>

class FindBar;
class Form1;
class NoteAnnouncer;

// The window's keyboard shortcuts:
//   Ctrl+S                       saves everything, as a click on the floppy
//   Ctrl+Tab, Ctrl+PgDn          the next tab, as a click on it
//   Ctrl+Mayús+Tab, Ctrl+PgUp    the previous tab
//   Ctrl+F, F3, Mayús+F3         find in the note shown
//   Ctrl+R                       find and replace in it
//   Ctrl+P                       "Ir a la nota"
//   Ctrl+H                       "Versiones anteriores" of the note shown
// Each ends in the window's own procedures, so a key does exactly what the
// mouse does.
class WindowKeys : public QObject {
    Q_OBJECT
public:
    explicit WindowKeys(Form1 *form);

    void save();
    void selectNeighbour(int step);
    void openFindBar();
    void openReplaceBar();
    void findAgain(bool backward);
    void goToNote();

private:
    FindBar *findBar();
    bool selectAsClick(int index);
    // The note shown, told to a screen reader: the keys stayed in the editor.
    void announceNote();

    Form1 *m_form;
    FindBar *m_findBar = nullptr; // made on first use
    NoteAnnouncer *m_announcer;
};
