#pragma once

#include "fileerror.h"

#include <QString>

// Gives a file of a folder another name in the same folder, in one step:
// its bytes, its inode and anything that has it open stay as they are, and
// a watcher sees one rename. Both names are file names alone, taken
// relative to the folder held open, so no link is followed out of it (a
// symbolic link is renamed itself, whatever it leads to). A name already
// taken, by a file, a link or a folder, is never replaced: the rename is
// refused with EEXIST and nothing changes.
namespace FolderRename {

FileError rename(const QString &directory, const QString &from, const QString &to);

} // namespace FolderRename
