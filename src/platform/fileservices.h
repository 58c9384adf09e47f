#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The few file operations the note store needs, each one whole: a file is
// listed, read, replaced or deleted in one call and closed before it returns.
// Failures come back as a message for the caller; nothing here shows a dialog.
class FileServices {
public:
    struct Listing {
        QStringList names; // file names alone, without the directory
        bool ok = true;
        QString error;
    };

    // Regular files (or links to regular files) in `directory` whose names end
    // with `suffix` and do not start with a dot. Sorted by name ignoring case,
    // ties by exact name, so the order is the same at every start whatever
    // the file system's own order. Directories, FIFOs, sockets and broken
    // links are left out: they cannot hold a note.
    static Listing listFiles(const QString &directory, const QString &suffix);

    // The whole file, or nothing and a message when it is missing, is not a
    // regular file or cannot be read.
    static std::optional<QByteArray> readFile(const QString &path, QString *error = nullptr);

    // Replaces the file atomically: the bytes go to a temporary file in the
    // same directory, are flushed to disk and renamed over the old one, so a
    // failure at any point leaves the old file whole and no temporary file
    // behind. The temporary file is hidden and ends in TemporarySuffix, never
    // in ".txt", so it can never come back as a note, and its name tells it
    // apart from anything the user keeps there.
    static bool writeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

    // Removes the temporary files a killed run may have left in `directory`.
    // Returns how many were removed.
    static int removeLeftoverTemporaries(const QString &directory);

    // The temporary file's name for a file; it is this much longer than the
    // name itself, which limits how long a note's name may be.
    static QString temporaryNameFor(const QString &fileName);
    static inline const QString TemporarySuffix = QStringLiteral(".quillet-tmp");

    // Removes exactly the file at `path` (no pattern matching); a path that
    // names no file is a failure.
    static bool removeFile(const QString &path, QString *error = nullptr);
};
