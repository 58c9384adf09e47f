#pragma once

#include "notesession.h"

#include <QStringList>

#include <optional>
#include <vector>

// When a failing save is told, and when its end: the first save that
// fails is told once, naming its notes and the cause (a full disk, a
// read-only file or folder, a folder gone); the saves that fail after it
// the same way say nothing more, so that typing on a full disk does not
// repeat it at every pause. A cause that changes, or a note that fails
// anew, is told again. The first save that writes everything after a told
// failure is told too, once. Which files are shown unsaved stays the
// floppy's business.
class SaveNotices {
public:
    enum class Cause {
        FullDisk,     // no room left (or the user's quota is used up)
        ReadOnly,     // a file, its folder or the disk cannot be written
        Gone,         // the folder is no longer there
        TooManyFiles, // the program has no descriptor left to open a file
        Other,        // anything else; the error number tells
    };
    static Cause causeOf(const NoteSession::SaveFailure &failure);

    struct Notice {
        bool savedAgain = false;
        // For a failure: the notes not saved, by name, in the order of the
        // save, whether "notes.ini" was not either, and the cause of the
        // first, which is told.
        QStringList notes;
        bool settings = false;
        Cause cause = Cause::Other;
        NoteSession::SaveFailure first;
    };
    // What to tell after a save that could not write `failures` (none:
    // everything was written); nothing when nothing is to be told.
    // `names` are the notes' names, by position in `failures` (any for
    // "notes.ini").
    std::optional<Notice> afterSave(const std::vector<NoteSession::SaveFailure> &failures,
                                    const QStringList &names);

    // The names of the notes `failures` name, as afterSave() takes them.
    static QStringList namesOf(const std::vector<NoteSession::SaveFailure> &failures,
                               const NoteSession &session);

private:
    // What was last told of failing saves ("notes.ini" by its file name
    // among the notes); empty while the saves work.
    QStringList m_toldNotes;
    std::optional<Cause> m_toldCause;
};
