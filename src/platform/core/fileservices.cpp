#include "fileservices.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(FileError *error, FileError what) {
    if (error)
        *error = std::move(what);
    return false;
}

FileError systemError(const QString &path, int number) {
    return {FileError::Kind::System, number, path};
}

FileServices::FileState stateOf(const struct stat &info) {
    FileServices::FileState state;
    state.device = static_cast<quint64>(info.st_dev);
    state.inode = static_cast<quint64>(info.st_ino);
    state.size = static_cast<qint64>(info.st_size);
    state.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.mode = static_cast<quint32>(info.st_mode & 07777);
    state.links = static_cast<quint32>(info.st_nlink);
    return state;
}

// Reads the whole of an open file; the file is closed before this returns.
std::optional<FileServices::Contents> readOpen(int fd, const QString &shownName, FileError *error) {
    if (fd < 0) {
        const int err = errno;
        fail(error, systemError(shownName, err));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        fail(error, systemError(shownName, err));
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(error, FileError{FileError::Kind::NotAFile, 0, shownName});
        return std::nullopt;
    }
    FileServices::Contents contents;
    contents.state = stateOf(info);
    // One read for the size the file has; a file that grew meanwhile is read on.
    qsizetype capacity = static_cast<qsizetype>(info.st_size) + 1;
    contents.bytes.resize(capacity);
    qsizetype filled = 0;
    for (;;) {
        if (filled == capacity) {
            capacity = capacity * 2;
            contents.bytes.resize(capacity);
        }
        const ssize_t got =
            ::read(fd, contents.bytes.data() + filled, static_cast<size_t>(capacity - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            fail(error, systemError(shownName, err));
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
        // The size fstat gave is all there is: no read just to see the end.
        if (filled == static_cast<qsizetype>(info.st_size))
            break;
    }
    ::close(fd);
    contents.bytes.truncate(filled);
    contents.state.size = filled;
    return contents;
}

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

QString directoryOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString fileNameOf(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A path with every link resolved, or empty when it cannot be resolved.
QByteArray realPathOf(const QByteArray &path) {
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

// Whether `resolved`, a path without links, names something in the folder
// `realFolder` (also without links) or beneath it.
bool beneath(const QByteArray &realFolder, const QByteArray &resolved) {
    if (realFolder.isEmpty() || resolved.isEmpty())
        return false;
    if (realFolder == "/")
        return resolved.size() > 1;
    return resolved.size() > realFolder.size() + 1 && resolved.startsWith(realFolder) &&
           resolved[realFolder.size()] == '/';
}

// Whether the link `linkPath` in `folder` leads to a file outside it.
bool leadsOutside(const QByteArray &folder, const QByteArray &linkPath) {
    return !beneath(realPathOf(folder), realPathOf(linkPath));
}

constexpr int ReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Opens `name` in the folder `dirFd` (AT_FDCWD when `name` is a path) for
// reading. The last name is not followed at first, which costs nothing for a
// plain file; a link is then followed, and `outside` says whether it leads
// out of `folder`.
int openToRead(int dirFd, const QByteArray &name, const QByteArray &folder, bool &outside) {
    outside = false;
    int fd = ::openat(dirFd, name.constData(), ReadFlags | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        fd = ::openat(dirFd, name.constData(), ReadFlags);
        if (fd >= 0)
            outside = leadsOutside(folder, dirFd == AT_FDCWD ? name : folder + '/' + name);
    }
    return fd;
}

std::optional<FileServices::Contents> readIn(int dirFd, const QByteArray &name,
                                             const QByteArray &folder, const QString &shownName,
                                             FileError *error) {
    bool outside = false;
    const int fd = openToRead(dirFd, name, folder, outside);
    std::optional<FileServices::Contents> contents = readOpen(fd, shownName, error);
    if (contents)
        contents->state.outsideFolder = outside;
    return contents;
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
    void flushWritten() {
        for (const Folder &folder : m_folders) {
            if (folder.written)
                ::fsync(folder.fd);
        }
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
};

void failWith(FileServices::Written &result, const QString &shown, int err) {
    result.error = systemError(shown, err);
}

// One batch of temporaries: written, flushed, renamed into place, and each
// folder flushed once.
void writeBatch(const std::vector<FileServices::Write> &writes, std::size_t first, std::size_t last,
                std::vector<FileServices::Written> &results) {
    OpenFolders folders;
    std::vector<Pending> pending;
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
        // A temporary file left by a run that was killed is ours to replace.
        ::unlinkat(dir, p.temporary.constData(), 0);
        // A new file gets what the umask leaves of 0666, as any program's
        // new file does; a replaced one keeps the permissions it had, which
        // are given once its bytes are in.
        p.fd = ::openat(dir, p.temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        target.replaces ? 0600 : 0666);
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
        // Starts the disk on this file while the next ones are written.
        ::sync_file_range(p.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        pending.push_back(std::move(p));
    }

    // The bytes must be on the disk before the rename makes them the file,
    // or a power cut could leave an empty note behind.
    std::vector<Pending> flushed;
    for (Pending &p : pending) {
        FileServices::Written &result = results[p.index];
        struct stat info {};
        const bool synced = ::fsync(p.fd) == 0 && ::fstat(p.fd, &info) == 0;
        const int err = errno;
        const bool closed = ::close(p.fd) == 0;
        const int closeErr = errno;
        if (!synced || !closed) {
            ::unlinkat(p.folder->fd, p.temporary.constData(), 0);
            failWith(result, p.shown, synced ? closeErr : err);
            continue;
        }
        result.state = stateOf(info);
        flushed.push_back(std::move(p));
    }

    for (const Pending &p : flushed) {
        FileServices::Written &result = results[p.index];
        // The rename replaces the name itself, whatever is under it by now:
        // it never writes through a link.
        if (::renameat(p.folder->fd, p.temporary.constData(), p.folder->fd, p.final.constData()) !=
            0) {
            const int err = errno;
            ::unlinkat(p.folder->fd, p.temporary.constData(), 0);
            failWith(result, p.shown, err);
            continue;
        }
        result.ok = true;
        p.folder->written = true;
    }
    folders.flushWritten();
}

// Enough open temporaries at once to make batching pay, few enough to stay
// far from the limit of open files.
constexpr std::size_t BatchSize = 256;

} // namespace

FileServices::Probe FileServices::probe(const QString &path) {
    Probe probe;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return probe;
        probe.kind = Kind::Failed;
        probe.error = systemError(path, err);
        return probe;
    }
    if (!S_ISLNK(info.st_mode)) {
        probe.kind = S_ISREG(info.st_mode) ? Kind::File : Kind::NotAFile;
        probe.state = stateOf(info);
        return probe;
    }
    if (::stat(name.constData(), &info) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            probe.kind = Kind::NotAFile; // a broken link
            return probe;
        }
        probe.kind = Kind::Failed;
        probe.error = systemError(path, err);
        return probe;
    }
    probe.kind = S_ISREG(info.st_mode) ? Kind::File : Kind::NotAFile;
    probe.state = stateOf(info);
    probe.state.outsideFolder = leadsOutside(QFile::encodeName(directoryOf(path)), name);
    return probe;
}

FileServices::Listing FileServices::listFiles(const QString &directory, const QString &suffix,
                                              bool removeLeftovers,
                                              bool (*alsoAccept)(const QString &name)) {
    Listing listing;
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir) {
        const int err = errno;
        listing.ok = false;
        listing.error = {err == ENOENT ? FileError::Kind::Missing : FileError::Kind::System, err,
                         directory};
        return listing;
    }
    const int fd = ::dirfd(dir);
    const QByteArray wanted = QFile::encodeName(suffix);
    const QByteArray leftover = QFile::encodeName(TemporarySuffix);
    struct Named {
        QString key;
        QString name;
    };
    std::vector<Named> found;
    for (;;) {
        errno = 0;
        const struct dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                const int err = errno;
                listing.ok = false;
                listing.error = systemError(directory, err);
            }
            break;
        }
        const QByteArray raw(entry->d_name);
        if (raw.startsWith('.')) {
            if (removeLeftovers && raw.endsWith(leftover)) {
                struct stat info {};
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(info.st_mode))
                    ::unlinkat(fd, entry->d_name, 0);
            }
            continue;
        }
        if (!raw.endsWith(wanted) && !(alsoAccept && alsoAccept(QFile::decodeName(raw))))
            continue;
        bool link = entry->d_type == DT_LNK;
        if (entry->d_type != DT_REG) {
            // Links and file systems that do not say what an entry is.
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                continue;
            if (entry->d_type == DT_UNKNOWN)
                link = ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISLNK(info.st_mode);
        }
        QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw) {
            listing.undecodable.append(escapedName(raw));
            continue;
        }
        if (link)
            listing.links.append(name);
        found.push_back({name.toCaseFolded(), std::move(name)});
    }
    ::closedir(dir);
    // The folded keys are made once per name, not once per comparison.
    std::sort(found.begin(), found.end(), [](const Named &a, const Named &b) {
        const int folded = a.key.compare(b.key);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    listing.names.reserve(static_cast<qsizetype>(found.size()));
    for (Named &n : found)
        listing.names.append(std::move(n.name));
    listing.undecodable.sort();
    return listing;
}

std::optional<FileServices::Contents> FileServices::read(const QString &path, FileError *error) {
    return readIn(AT_FDCWD, QFile::encodeName(path), QFile::encodeName(directoryOf(path)), path,
                  error);
}

std::optional<QByteArray> FileServices::readFile(const QString &path, FileError *error) {
    std::optional<Contents> contents = read(path, error);
    if (!contents)
        return std::nullopt;
    return std::move(contents->bytes);
}

FileServices::Folder::Folder(const QString &directory)
    : m_directory(directory)
    , m_fd(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FileServices::Folder::~Folder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<FileServices::Contents> FileServices::Folder::read(const QString &fileName,
                                                                 FileError *error) const {
    if (m_fd < 0)
        return FileServices::read(m_directory + QLatin1Char('/') + fileName, error);
    return readIn(m_fd, QFile::encodeName(fileName), QFile::encodeName(m_directory), fileName,
                  error);
}

std::vector<std::optional<FileServices::Contents>>
FileServices::Folder::readEach(const QStringList &fileNames) const {
    const auto count = static_cast<std::size_t>(fileNames.size());
    std::vector<std::optional<Contents>> contents(count);
    if (m_fd < 0) {
        for (std::size_t i = 0; i < count; ++i)
            contents[i] = read(fileNames[static_cast<qsizetype>(i)]);
        return contents;
    }
    std::vector<QByteArray> names;
    names.reserve(count);
    for (const QString &fileName : fileNames)
        names.push_back(QFile::encodeName(fileName));
    const QByteArray folder = QFile::encodeName(m_directory);
    const auto readRange = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            contents[i] =
                readIn(m_fd, names[i], folder, fileNames[static_cast<qsizetype>(i)], nullptr);
    };
    // Opening and reading small files is time in the kernel, one file after
    // the other; with many notes it is most of a start-up, and a few threads
    // take their share of the files side by side.
    constexpr std::size_t FilesPerThread = 64;
    constexpr std::size_t MostThreads = 4;
    const std::size_t parts = std::clamp<std::size_t>(count / FilesPerThread, 1, MostThreads);
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t first = count * part / parts;
        const std::size_t last = count * (part + 1) / parts;
        try {
            helpers.emplace_back(readRange, first, last);
        } catch (const std::system_error &) {
            readRange(first, last); // no thread to be had: read here
        }
    }
    readRange(0, count / parts);
    for (std::thread &helper : helpers)
        helper.join();
    return contents;
}

QString FileServices::temporaryNameFor(const QString &fileName, int longest) {
    const QString plain = QLatin1Char('.') + fileName + TemporarySuffix;
    if (QFile::encodeName(plain).size() <= longest)
        return plain;
    // Still hidden and still ending in the suffix, so that it is never
    // listed as a note and a start removes it as any other leftover; the
    // hash keeps the temporaries of two long names of one batch apart.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(fileName), QCryptographicHash::Sha256);
    return QLatin1Char('.') + QString::fromLatin1(hash.toHex().left(16)) + TemporarySuffix;
}

std::vector<FileServices::Written> FileServices::writeFiles(const std::vector<Write> &writes) {
    std::vector<Written> results(writes.size());
    std::size_t first = 0;
    while (first < writes.size()) {
        // Two writes to one file in a batch would share its temporary.
        QSet<QString> paths;
        std::size_t last = first;
        while (last < writes.size() && last - first < BatchSize &&
               !paths.contains(writes[last].path))
            paths.insert(writes[last++].path);
        writeBatch(writes, first, last, results);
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

int FileServices::longestName(const QString &directory) {
    const long longest = ::pathconf(QFile::encodeName(directory).constData(), _PC_NAME_MAX);
    return longest > 0 && longest < INT_MAX ? static_cast<int>(longest) : 255;
}

std::optional<QString> FileServices::linkTarget(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(name.constData(), resolved) == nullptr)
        return std::nullopt;
    return QFile::decodeName(resolved);
}

bool FileServices::exists(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool FileServices::removeFile(const QString &path, FileError *error) {
    // The name is removed in its own folder, never through a link to it.
    const int dir = ::open(QFile::encodeName(directoryOf(path)).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail(error, FileError{FileError::Kind::Missing, ENOENT, path});
    const QByteArray name = QFile::encodeName(fileNameOf(path));
    struct stat info {};
    bool removed = false;
    if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        fail(error, FileError{FileError::Kind::Missing, ENOENT, path});
    else if (S_ISDIR(info.st_mode))
        fail(error, FileError{FileError::Kind::IsFolder, EISDIR, path});
    else if (::unlinkat(dir, name.constData(), 0) != 0) {
        const int err = errno;
        fail(error, systemError(path, err));
    } else {
        removed = true;
    }
    ::close(dir);
    return removed;
}

QString FileServices::escapedName(const QByteArray &name) {
    QString shown;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\')
            shown.append(QLatin1Char(c));
        else
            shown.append(QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0')));
    }
    return shown;
}
