#pragma once

#include "notesession.h"

#include <QObject>

class Form1;
class MessageBoxes;
class QPoint;

// Renaming a note from the window: F2 in a user note, and "Cambiar
// nombre…" in the context menu of its tab, ask for the new name; the home
// note and the settings tab have none to change.
class NoteRenamer : public QObject {
    Q_OBJECT
public:
    NoteRenamer(Form1 *form, MessageBoxes *messages);

    static inline const QString MenuText = QStringLiteral("Cambiar nombre…");

    // Asks for a new name for the note of tab `tab`, and renames it; false
    // when the tab's note has no name to change or the user cancelled.
    bool renameTab(int tab);

private:
    void showTabMenu(const QPoint &where);
    bool tryName(NoteSession::NoteId note, const QString &name);

    Form1 *m_form;
    MessageBoxes *m_messages;
};
