#pragma once

#include <QString>

// Where the program lives. Every note sits beside the executable, so this is
// also where every file of the program is read and written.
struct ProgramLocation {
    QString directory; // absolute, symbolic links resolved
    QString baseName;  // the executable's file name without its extension

    // The running executable. /proc/self/exe already names the real file, so a
    // link on the user's PATH still leads to the directory that holds the notes.
    // Works before the application object is made.
    static ProgramLocation ofRunningExecutable();

    QString filePath(const QString &fileName) const;
};
