#pragma once

#include "notesession.h"
#include "versionswindow.h"

#include <QObject>

#include <functional>
#include <optional>

class Form1;

// What Ctrl+H and "Versiones anteriores…" open for the note shown, and
// what "Restaurar" does with the version chosen: its text goes into the note
// as one edit, which Ctrl+Z undoes and the next save writes as any edit. A
// note no longer in the folder, or one that cannot be written, is made
// again as a new note under a free name, and shown.
class NoteVersions : public QObject {
    Q_OBJECT
public:
    explicit NoteVersions(Form1 *form);

    // Opens "Versiones anteriores" for the note shown; nothing on the
    // settings tab or without a history.
    void open();
    // The version's text into its note, as "Restaurar" does.
    void restore(const VersionsWindow::Chosen &chosen);

    // The name a note made again takes: its own while it is free, else
    // "<nota> (recuperada)", "<nota> (recuperada 2)" ...; none when no such
    // name may be given. `refused` says whether a name may not be given.
    static std::optional<QString> freeName(const QString &name, bool ownNameToo,
                                           const std::function<bool(const QString &)> &refused);

private:
    NoteSession::NoteId noteOfFile(const QString &fileName) const;

    Form1 *m_form;
    VersionsWindow *m_window = nullptr;
};
