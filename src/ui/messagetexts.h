#pragma once

#include "notesession.h"
#include "savenotices.h"
#include "statefolder.h"

#include <QString>
#include <QStringList>

// The words the window uses for what the layers below it report, in one
// place, so that every message about the same thing reads the same way.
namespace MessageTexts {

// Start-up's report on files it could not read or had no room for; empty
// when all went well.
QString loadProblems(const NoteSession::Loaded &loaded);

// Where the text lies that the last session's end could not write.
QString rescueNotice(const QStringList &copies);
// The notes made again from the rescue reserve.
QString fromReserve(const QStringList &notes);

// Why the usual state folder is not used this run, and where the rescue
// copies go instead; empty when it is used.
QString stateFolderRefused(const StateFolder::Choice &choice);

// A failing save, naming its notes and why, or the first save that worked
// again.
QString saveNotice(const SaveNotices::Notice &notice);

// What went wrong with a file, in a few words.
QString fileCause(const NoteSession::FileCause &cause);

// One line per file a save could not write: its name and why.
QString failureLine(const NoteSession::SaveFailure &failure);
QStringList failureLines(const std::vector<NoteSession::SaveFailure> &failures);

// Why a new note may not have `name`.
QString nameRefusal(NoteSession::Refusal refusal, const QString &name);
QString noRoomForNotes();
// The file of the note could not be renamed.
QString renameFailed(const QString &name, const NoteSession::FileCause &cause);

// The notes' history was damaged and was set aside as `path`.
QString historySetAside(const QString &path);

// Outside changes.
QString conflict(const QString &copy, const QString &of);
QString deletedOutside(const QStringList &names);
QString renamedOutside(const QString &oldName, const QString &newName);
QString syncCopies(const QStringList &names);
QString linksOutside(const QStringList &names);
// The editor's tooltip over a note that is a link out of the folder.
QString linkOutsideTip();

// The question before the note `name` goes to the trash, where Restore
// brings it back: the words say so, and name the note.
QString deleteConfirmation(const QString &name);

// The trash could not take the file of the note `name`: the question
// whether to delete it for good.
QString trashRefused(const QString &name, const NoteSession::Deletion &why);

// The second start, and a lock that cannot be made.
QString alreadyRunning(const QString &programName);
QString lockUnavailable(const QString &why);

} // namespace MessageTexts
