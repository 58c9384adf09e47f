#pragma once

#include "fileerror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The few file operations the note store needs, each one whole: a file is
// listed, read, replaced or deleted in one call and closed before it returns.
// Failures come back as an error code (FileError) for the caller to word;
// nothing here shows a dialog.
class FileServices {
public:
    // How a file looked on disk: enough to tell whether someone changed or
    // replaced it since.
    struct FileState {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        quint32 mode = 0;  // permission bits
        quint32 links = 0; // hard links to the file
        // Reached through a symbolic link whose file lies outside the link's
        // own folder. Such a file may be read, never written: writing through
        // the link would replace a file the folder does not hold (a synced
        // link could name any file of the user, or of the system for root).
        bool outsideFolder = false;
        // The permission bits alone, so that root is held to them too.
        bool ownerMayWrite() const { return (mode & 0200) != 0; }
        bool sameFile(const FileState &other) const {
            return device == other.device && inode == other.inode;
        }
        bool sameVersion(const FileState &other) const {
            return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
        }
    };

    enum class Kind {
        Missing,  // nothing under that name, not even a broken link
        File,     // a regular file, or a link to one
        NotAFile, // a directory, FIFO, socket or broken link
        Failed,   // the name cannot be looked at (permissions, name too long...)
    };
    struct Probe {
        Kind kind = Kind::Missing;
        FileState state; // for Kind::File
        FileError error;
    };
    // Looks at what is under `path`, following links; the state says when a
    // link leads out of the folder of `path`.
    static Probe probe(const QString &path);

    struct Listing {
        QStringList names;       // file names alone, without the directory
        QStringList undecodable; // names that do not decode in the locale, escaped
        QStringList links;       // those of `names` that are symbolic links
        // With `withStates`: one per name, as Folder::statEach() gives it.
        std::vector<std::optional<FileState>> states;
        bool ok = true;
        FileError error;
    };

    // Regular files (or links to regular files) in `directory` whose names end
    // with `suffix` and do not start with a dot. Sorted by name ignoring case,
    // ties by exact name, so the order is the same at every start whatever
    // the file system's own order. Directories, FIFOs, sockets and broken
    // links are left out: they cannot hold a note. A name the locale cannot
    // decode could not be opened again by the decoded name, so it is given
    // apart, in escaped form, and left alone. One pass over the folder, which
    // also removes the temporary files a killed run may have left when
    // `removeLeftovers` is set.
    // Names `alsoAccept` takes are listed too, whatever their ending. With
    // `withStates` each file is looked at too, while the folder is still
    // being listed.
    static Listing listFiles(const QString &directory, const QString &suffix,
                             bool removeLeftovers = false,
                             bool (*alsoAccept)(const QString &name) = nullptr,
                             bool withStates = false);

    struct Contents {
        QByteArray bytes;
        FileState state; // of the very file the bytes came from
    };
    // The whole file, or nothing and a message when it is missing, is not a
    // regular file or cannot be read. A FIFO does not block. A link is
    // followed, and the state says when it leads out of the file's folder.
    static std::optional<Contents> read(const QString &path, FileError *error = nullptr);
    static std::optional<QByteArray> readFile(const QString &path, FileError *error = nullptr);

    // A folder held open, so that reading many of its files does not resolve
    // the folder's path again for each.
    class Folder {
    public:
        explicit Folder(const QString &directory);
        ~Folder();
        Folder(const Folder &) = delete;
        Folder &operator=(const Folder &) = delete;
        bool isOpen() const { return m_fd >= 0; }
        std::optional<Contents> read(const QString &fileName, FileError *error = nullptr) const;
        // Each of the files, in order, as read() gives it; many of them are
        // read by a few threads side by side. `then`, when given, is run on
        // the reading thread for each file read, with its index, so that
        // what is done with the bytes goes on while other files are read.
        using Then = std::function<void(std::size_t index, Contents &contents)>;
        std::vector<std::optional<Contents>> readEach(const QStringList &fileNames,
                                                      const Then &then = {}) const;
        // How each of the files looks, in order, without opening it: nothing
        // for a name that is gone, is no regular file (links are followed)
        // or that this user may not read. Side by side on a few threads too.
        std::vector<std::optional<FileState>> statEach(const QStringList &fileNames) const;

    private:
        QString m_directory;
        int m_fd = -1;
    };

    struct Write {
        QString path;
        QByteArray bytes;
    };
    struct Written {
        bool ok = false;
        FileError error; // OutsideFolder (EXDEV) for a link out of the folder
        FileState state; // of the new file, when ok
    };
    // What a write leaves to do once its files are in place: their bytes
    // and their folders' new names still have to reach the disk. Until
    // flush() runs, on any thread, a crash of the program loses nothing
    // (the kernel holds the files, old or new in full). Dropped unflushed,
    // it flushes.
    class Unflushed {
    public:
        Unflushed();
        ~Unflushed();
        Unflushed(Unflushed &&other) noexcept;
        Unflushed &operator=(Unflushed &&other) noexcept;
        bool empty() const;
        // The paths of the files that could not be flushed.
        QStringList flush();

    private:
        friend class FileServices;
        struct Files;
        std::unique_ptr<Files> m_files;
    };
    // Up to this many files a write can leave its flush for later: each
    // file waiting for it holds a descriptor open. More are flushed before
    // the write returns.
    static constexpr std::size_t MostUnflushed = 64;

    // Where the bytes of a write are on the disk before its files' renames.
    enum class Kept {
        InTheFiles, // nowhere else: each file is flushed before its rename
        Elsewhere,  // already, by the caller: a file's flush may follow its rename
    };
    // Replaces each file atomically: its bytes go to a temporary file in the
    // same directory, which is renamed over the old one, so a failure or a
    // kill at any point leaves every file either old or new in full, and no
    // temporary file behind. A file is never renamed into place before its
    // bytes are on the disk, in the temporary file or, with Kept::Elsewhere,
    // where the caller kept them. The folder's flush (and, with
    // Kept::Elsewhere, the files') is done before this returns, or, given
    // `later`, left to it. The temporaries of a batch are all written before
    // any is flushed, and each folder is flushed once after the renames,
    // which is what makes saving thousands of notes quick. The temporary
    // file is hidden and ends in TemporarySuffix, never in ".txt", so it can
    // never come back as a note, and its name tells it apart from anything
    // the user keeps there. A note that is a link stays a link: when the
    // file it leads to lies in the same folder or beneath it, that file is
    // the one replaced; a link that leads out of the folder is refused
    // (errorNumber EXDEV) and nothing is written. Every file is created,
    // replaced and renamed relative to its folder, held open for the batch,
    // and no name is followed out of it: a link swapped in meanwhile makes
    // the write fail, it never redirects it. A new file gets the permissions
    // 0666 less the umask; a replaced one keeps its own.
    static std::vector<Written> writeFiles(const std::vector<Write> &writes,
                                           Unflushed *later = nullptr,
                                           Kept kept = Kept::InTheFiles);
    static bool writeFile(const QString &path, const QByteArray &bytes, FileError *error = nullptr);

    // Removes the temporary files a killed run may have left in `directory`.
    // Returns how many were removed.
    static int removeLeftoverTemporaries(const QString &directory);

    // The temporary file's name for a file, in a folder whose names are at
    // most `longest` bytes: the name itself, hidden and with TemporarySuffix
    // added, or, when that would not fit, a short name made from a hash of
    // it. So any file whose own name fits can be written.
    static QString temporaryNameFor(const QString &fileName, int longest = 255);
    static inline const QString TemporarySuffix = QStringLiteral(".quillet-tmp");

    // The longest file name, in bytes, that `directory` holds.
    static int longestName(const QString &directory);

    // The file a symbolic link leads to, or nothing when `path` is no link.
    static std::optional<QString> linkTarget(const QString &path);

    // Whether something (a file, a folder, a link, broken or not) has this name.
    static bool exists(const QString &path);

    // Removes exactly the file at `path` (no pattern matching); a path that
    // names no file is a failure.
    static bool removeFile(const QString &path, FileError *error = nullptr);

    // A file name as bytes, with what is not printable ASCII as \xHH, for
    // telling the user about a name that does not decode.
    static QString escapedName(const QByteArray &name);
};
