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
    // same directory, are flushed to disk and renamed over the old file, so a
    // failure at any point leaves the old file whole.
    static bool writeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

    // Removes exactly the file at `path` (no pattern matching); a path that
    // names no file is a failure.
    static bool removeFile(const QString &path, QString *error = nullptr);
};
