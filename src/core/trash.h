#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The desktop's trash as freedesktop.org lays it out, which every file
// manager reads: a deleted note goes there with its ".trashinfo", so that
// "Restore" puts it back where it was.
//
// A file on the file system of the user's data directory goes to the home
// trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash). A file on another file
// system goes to the trash at the top of that file system: $topdir/.Trash/$uid
// where an administrator made a sticky $topdir/.Trash, else
// $topdir/.Trash-$uid. A file is never copied from one file system to
// another: where no trash on its own file system can take it, it stays where
// it is and the caller learns why.
//
// Qt's QFile::moveToTrash is not used. Qt 6.4, where the home trash cannot be
// made (the data directory does not exist yet, or "Trash" is no folder),
// makes "files" and "info" folders in the working directory, moves the file
// there and reports success; and it writes the ".trashinfo" after the move
// without checking the write, so on a full disk the file lands in the trash
// with nothing that says where it came from.
class Trash {
public:
    struct Result {
        enum class Failure {
            None,
            NoFile,     // nothing under that name
            NoTrash,    // no trash on the file's file system could be found or made
            NotWritten, // the ".trashinfo" could not be written (a full disk, a quota)
            NotMoved,   // the file could not be moved into the trash
        };
        Failure failure = Failure::None;
        int error = 0;       // errno of the failure
        QString path;        // the file, or the trash, the failure concerns
        QString trashedPath; // where the file went
        QString infoPath;    // and its ".trashinfo"
        bool ok() const { return failure == Failure::None; }
    };

    // Moves the file (or symbolic link) at `path` to the trash, as deleted
    // at `deleted`, local time.
    static Result moveToTrash(const QString &path, const QDateTime &deleted);

    // $XDG_DATA_HOME/Trash, or ~/.local/share/Trash where $XDG_DATA_HOME is
    // unset, empty or not absolute.
    static QString homeTrash();

    // The ".trashinfo" of a file: its original path (absolute, or relative
    // to the top of its file system), percent-encoded byte by byte with "/"
    // kept, and the deletion date.
    static QByteArray trashInfo(const QByteArray &originalPath, const QDateTime &deleted);

    // The name a file called `name` takes in the trash at the `attempt`th
    // try: its own, then "name (2).txt" and so on, so that a file manager
    // still sees its kind; shortened before its extension, at a character's
    // edge, so that it and its ".trashinfo" both fit in `longest` bytes.
    // The ".trashinfo" keeps the whole original path, so a restore puts
    // the file back under its own name.
    static QByteArray trashedName(const QByteArray &name, int attempt, int longest);
};
