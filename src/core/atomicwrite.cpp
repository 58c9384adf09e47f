#include "fileservices.h"

#include "filecalls.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileCalls;

namespace {

bool writeAll(int fd, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The folders of one batch of writes, each opened once; every name of a
// write is taken relative to its folder's descriptor.
class OpenFolders {
public:
    OpenFolders() = default;
    OpenFolders(const OpenFolders &) = delete;
    OpenFolders &operator=(const OpenFolders &) = delete;
    ~OpenFolders() {
        for (const Folder &folder : m_folders) {
            if (folder.fd >= 0)
                ::close(folder.fd);
        }
    }

    struct Folder {
        QByteArray path;
        int fd = -1;
        int error = 0; // why it could not be opened
        int longest = 255;
        bool written = false; // a file was renamed into it
    };

    Folder &open(const QByteArray &path) {
        for (Folder &folder : m_folders) {
            if (folder.path == path)
                return folder;
        }
        Folder folder;
        folder.path = path;
        folder.fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder.error = folder.fd < 0 ? errno : 0;
        if (folder.fd >= 0)
            folder.longest = longestIn(folder.fd);
        m_folders.push_back(std::move(folder));
        return m_folders.back();
    }

    // A folder beneath one of the batch, reached by a link: `fd` is owned here.
    Folder &adopt(const QByteArray &path, int fd) {
        Folder folder;
        folder.path = path;
        folder.fd = fd;
        folder.longest = longestIn(fd);
        m_folders.push_back(std::move(folder));
        return m_folders.back();
    }

    // Once the renames are done, each folder that took one is flushed, so
    // that the new names survive a power cut.
    bool flushWritten() {
        bool flushed = true;
        for (Folder &folder : m_folders) {
            if (folder.written && ::fsync(folder.fd) != 0)
                flushed = false;
            folder.written = false;
        }
        return flushed;
    }

    static int longestIn(int fd) {
        const long longest = ::fpathconf(fd, _PC_NAME_MAX);
        return longest > 0 && longest < INT_MAX ? static_cast<int>(longest) : 255;
    }

private:
    std::deque<Folder> m_folders; // stays put as it grows: callers hold references
};

// Where a write lands: a name in an open folder, and the permissions the
// new file is to have.
struct Target {
    OpenFolders::Folder *folder = nullptr;
    QByteArray name;
    bool replaces = false; // an existing file, whose permissions are kept
    mode_t mode = 0;
};

struct Refusal {
    FileError error;
};

// Finds the file a write to `name` in `folder` replaces. A link is followed
// only to a file in the folder or beneath it, and down real folders alone,
// each opened without following a link: a link swapped in meanwhile makes
// the walk fail rather than lead elsewhere.
std::optional<Refusal> targetOf(OpenFolders &folders, OpenFolders::Folder &folder,
                                const QByteArray &name, const QString &shown, Target &target) {
    target = {&folder, name, false, 0};
    struct stat info {};
    if (::fstatat(folder.fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return std::nullopt; // a new file
        return Refusal{systemError(shown, err)};
    }
    if (S_ISDIR(info.st_mode))
        return Refusal{FileError{FileError::Kind::IsFolder, EISDIR, shown}};
    if (!S_ISLNK(info.st_mode)) {
        target.replaces = true;
        target.mode = info.st_mode & 07777;
        return std::nullopt;
    }
    const QByteArray resolved = realPathOf(folder.path + '/' + name);
    if (resolved.isEmpty()) {
        const int err = errno;
        // A broken link, or a loop of links, is replaced by the file itself.
        if (err == ENOENT || err == ELOOP)
            return std::nullopt;
        return Refusal{systemError(shown, err)};
    }
    const QByteArray realFolder = realPathOf(folder.path);
    if (!beneath(realFolder, resolved))
        return Refusal{FileError{FileError::Kind::OutsideFolder, EXDEV, shown}};
    const QList<QByteArray> steps =
        resolved.mid(realFolder == "/" ? 1 : realFolder.size() + 1).split('/');
    int fd = folder.fd;
    QByteArray path = folder.path;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        const int next =
            ::openat(fd, steps[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        if (fd != folder.fd)
            ::close(fd);
        if (next < 0)
            return Refusal{systemError(shown, err)};
        fd = next;
        path += '/' + steps[i];
    }
    OpenFolders::Folder &where = fd == folder.fd ? folder : folders.adopt(path, fd);
    target = {&where, steps.last(), false, 0};
    if (::fstatat(where.fd, target.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        return Refusal{systemError(shown, err)};
    }
    if (S_ISDIR(info.st_mode))
        return Refusal{FileError{FileError::Kind::IsFolder, EISDIR, shown}};
    if (S_ISLNK(info.st_mode)) // changed since it was resolved
        return Refusal{systemError(shown, ELOOP)};
    target.replaces = true;
    target.mode = info.st_mode & 07777;
    return std::nullopt;
}

struct Pending {
    std::size_t index;
    OpenFolders::Folder *folder;
    QByteArray temporary;
    QByteArray final;
    QString shown;
    int fd;
    // The file that the rename replaces, held: the kernel frees its blocks
    // when the last hold goes, and a rename that drops the last one does it
    // on the spot, which takes as long as the rest of the write.
    int replaced = -1;

    void release() {
        if (replaced >= 0)
            ::close(replaced);
        replaced = -1;
    }
};

void failWith(FileServices::Written &result, const QString &shown, int err) {
    result.error = systemError(shown, err);
}

// Writes the temporary files of writes [first, last): each is created
// beside the file it replaces and holds all its bytes when it is kept in
// `pending`, still open. With `flushFirst` the disk starts on each at once;
// with `holdReplaced` the files they replace are held, for their blocks to
// be freed after the renames.
void writeTemporaries(const std::vector<FileServices::Write> &writes, std::size_t first,
                      std::size_t last, std::vector<FileServices::Written> &results,
                      OpenFolders &folders, std::vector<Pending> &pending, bool flushFirst,
                      bool holdReplaced) {
    for (std::size_t i = first; i < last; ++i) {
        FileServices::Written &result = results[i];
        const QString &path = writes[i].path;
        OpenFolders::Folder &folder = folders.open(QFile::encodeName(directoryOf(path)));
        if (folder.fd < 0) {
            failWith(result, path, folder.error);
            continue;
        }
        Target target;
        if (const std::optional<Refusal> refusal =
                targetOf(folders, folder, QFile::encodeName(fileNameOf(path)), path, target)) {
            result.error = refusal->error;
            continue;
        }
        const QByteArray temporary = QFile::encodeName(
            FileServices::temporaryNameFor(QFile::decodeName(target.name), target.folder->longest));
        Pending p{i, target.folder, temporary, target.name, path, -1};
        const int dir = target.folder->fd;
        // A new file gets what the umask leaves of 0666, as any program's
        // new file does; a replaced one keeps the permissions it had, which
        // are given once its bytes are in.
        const auto create = [&] {
            return ::openat(dir, p.temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            target.replaces ? 0600 : 0666);
        };
        p.fd = create();
        if (p.fd < 0 && errno == EEXIST) {
            // A temporary file left by a run that was killed is ours to replace.
            ::unlinkat(dir, p.temporary.constData(), 0);
            p.fd = create();
        }
        if (p.fd < 0) {
            failWith(result, path, errno);
            continue;
        }
        if (!writeAll(p.fd, writes[i].bytes) ||
            (target.replaces && ::fchmod(p.fd, target.mode) != 0)) {
            const int err = errno;
            ::close(p.fd);
            ::unlinkat(dir, p.temporary.constData(), 0);
            failWith(result, path, err);
            continue;
        }
        // Starts the disk on this file while the next ones are written; a
        // flush left for later starts it when it runs, after the rename.
        if (flushFirst)
            ::sync_file_range(p.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (holdReplaced && target.replaces)
            p.replaced = ::openat(dir, p.final.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        pending.push_back(std::move(p));
    }
}

// The bytes must be on the disk before the rename makes them the file, or a
// power cut could leave an empty note behind: each temporary is flushed and
// closed, and what cannot be flushed is removed, its write failed.
void flushTemporaries(std::vector<Pending> &pending, std::vector<FileServices::Written> &results) {
    std::vector<Pending> flushed;
    for (Pending &p : pending) {
        FileServices::Written &result = results[p.index];
        struct stat info {};
        const bool synced = ::fsync(p.fd) == 0 && ::fstat(p.fd, &info) == 0;
        const int err = errno;
        const bool closed = ::close(p.fd) == 0;
        const int closeErr = errno;
        p.fd = -1;
        if (!synced || !closed) {
            ::unlinkat(p.folder->fd, p.temporary.constData(), 0);
            p.release();
            failWith(result, p.shown, synced ? closeErr : err);
            continue;
        }
        result.state = stateOf(info);
        flushed.push_back(std::move(p));
    }
    pending = std::move(flushed);
}

// The temporaries renamed over their files, in order. Those whose
// descriptor is still open keep it, for a flush after the rename.
void renameTemporaries(std::vector<Pending> &pending, std::vector<FileServices::Written> &results) {
    std::vector<Pending> renamed;
    for (Pending &p : pending) {
        FileServices::Written &result = results[p.index];
        // The rename replaces the name itself, whatever is under it by now:
        // it never writes through a link.
        if (::renameat(p.folder->fd, p.temporary.constData(), p.folder->fd, p.final.constData()) !=
            0) {
            const int err = errno;
            if (p.fd >= 0)
                ::close(p.fd);
            ::unlinkat(p.folder->fd, p.temporary.constData(), 0);
            p.release();
            failWith(result, p.shown, err);
            continue;
        }
        result.ok = true;
        p.folder->written = true;
        renamed.push_back(std::move(p));
    }
    pending = std::move(renamed);
}

// The state of each temporary, whose descriptor stays open for a flush
// after the rename; what cannot be looked at is removed, its write failed.
void statTemporaries(std::vector<Pending> &pending, std::vector<FileServices::Written> &results) {
    std::vector<Pending> looked;
    for (Pending &p : pending) {
        struct stat info {};
        if (::fstat(p.fd, &info) != 0) {
            const int err = errno;
            ::close(p.fd);
            ::unlinkat(p.folder->fd, p.temporary.constData(), 0);
            p.release();
            failWith(results[p.index], p.shown, err);
            continue;
        }
        results[p.index].state = stateOf(info);
        looked.push_back(std::move(p));
    }
    pending = std::move(looked);
}

// Enough open temporaries at once to make batching pay, few enough to stay
// far from the limit of open files.
constexpr std::size_t BatchSize = 256;

// Splits writes [first, end) at the first write to a path already in the
// batch, or at BatchSize writes: two writes to one file in a batch would
// share its temporary. The end of the batch is returned.
std::size_t batchEnd(const std::vector<FileServices::Write> &writes, std::size_t first) {
    QSet<QString> paths;
    std::size_t last = first;
    while (last < writes.size() && last - first < BatchSize && !paths.contains(writes[last].path))
        paths.insert(writes[last++].path);
    return last;
}

} // namespace

// Files renamed into place whose descriptors stay open for their flush, and
// the folders they went into, held open for theirs.
struct FileServices::Unflushed::Files {
    std::vector<std::unique_ptr<OpenFolders>> folders;
    std::vector<Pending> files;    // descriptors still open
    std::vector<Pending> replaced; // flushed already, the files they replaced still held
};

FileServices::Unflushed::Unflushed() = default;
FileServices::Unflushed::Unflushed(Unflushed &&other) noexcept = default;

FileServices::Unflushed &FileServices::Unflushed::operator=(Unflushed &&other) noexcept {
    if (this != &other) {
        flush();
        m_files = std::move(other.m_files);
    }
    return *this;
}

FileServices::Unflushed::~Unflushed() {
    flush();
}

bool FileServices::Unflushed::empty() const {
    return !m_files || (m_files->files.empty() && m_files->folders.empty());
}

QStringList FileServices::Unflushed::flush() {
    QStringList failed;
    if (!m_files)
        return failed;
    const std::unique_ptr<Files> files = std::move(m_files);
    // The files' bytes first, then the names that lead to them.
    for (Pending &p : files->files) {
        const bool synced = ::fdatasync(p.fd) == 0;
        const bool closed = ::close(p.fd) == 0;
        if (!synced || !closed)
            failed.append(p.shown);
    }
    bool named = true;
    for (const std::unique_ptr<OpenFolders> &folders : files->folders)
        named = folders->flushWritten() && named;
    // The old files' blocks are freed here, away from the rename.
    for (Pending &p : files->files)
        p.release();
    for (Pending &p : files->replaced)
        p.release();
    if (!named) {
        // Which new name was lost cannot be told apart: none is sure.
        for (const std::vector<Pending> *renamed : {&files->files, &files->replaced}) {
            for (const Pending &p : *renamed) {
                if (!failed.contains(p.shown))
                    failed.append(p.shown);
            }
        }
    }
    return failed;
}

QString FileServices::temporaryNameFor(const QString &fileName, int longest) {
    QString plain = QLatin1Char('.') + fileName + TemporarySuffix;
    if (QFile::encodeName(plain).size() <= longest)
        return plain;
    // Still hidden and still ending in the suffix, so that it is never
    // listed as a note and a start removes it as any other leftover; the
    // hash keeps the temporaries of two long names of one batch apart.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(fileName), QCryptographicHash::Sha256);
    return QLatin1Char('.') + QString::fromLatin1(hash.toHex().left(16)) + TemporarySuffix;
}

std::vector<FileServices::Written> FileServices::writeFiles(const std::vector<Write> &writes,
                                                            Unflushed *later, Kept kept) {
    // What is left for later holds descriptors open, a few for each file.
    if (writes.size() > MostUnflushed)
        later = nullptr;
    // A file is never renamed into place before its bytes are on the disk,
    // in the file itself or where the caller kept them.
    const bool flushFirst = kept != Kept::Elsewhere || !later;
    std::vector<Written> results(writes.size());
    if (later && !later->m_files)
        later->m_files = std::make_unique<Unflushed::Files>();
    for (std::size_t first = 0; first < writes.size();) {
        const std::size_t last = batchEnd(writes, first);
        auto folders = std::make_unique<OpenFolders>();
        std::vector<Pending> pending;
        writeTemporaries(writes, first, last, results, *folders, pending, flushFirst,
                         later != nullptr);
        if (flushFirst)
            flushTemporaries(pending, results);
        else
            statTemporaries(pending, results);
        // A crash from here on finds each file old or new in full: the
        // rename replaces the name at once, and the new bytes are the
        // kernel's already.
        renameTemporaries(pending, results);
        if (!later) {
            folders->flushWritten();
            for (Pending &p : pending)
                p.release();
        } else {
            // The files still open are flushed later; those flushed already
            // hold only the files they replaced.
            for (Pending &p : pending)
                (p.fd >= 0 ? later->m_files->files : later->m_files->replaced)
                    .push_back(std::move(p));
            later->m_files->folders.push_back(std::move(folders));
        }
        first = last;
    }
    return results;
}

bool FileServices::writeFile(const QString &path, const QByteArray &bytes, FileError *error) {
    const std::vector<Written> results = writeFiles({{path, bytes}});
    if (!results[0].ok)
        return fail(error, results[0].error);
    return true;
}

int FileServices::removeLeftoverTemporaries(const QString &directory) {
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return 0;
    const QByteArray leftover = QFile::encodeName(TemporarySuffix);
    int removed = 0;
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (!raw.startsWith('.') || !raw.endsWith(leftover))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}
