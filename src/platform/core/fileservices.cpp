#include "fileservices.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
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
std::optional<FileServices::Contents> readOpen(int fd, const QString &shownName, QString *error) {
    if (fd < 0) {
        const int err = errno;
        fail(error, QStringLiteral("%1: %2").arg(shownName, errorText(err)));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        fail(error, QStringLiteral("%1: %2").arg(shownName, errorText(err)));
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(error, QStringLiteral("%1 no es un archivo.").arg(shownName));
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
            fail(error, QStringLiteral("%1: %2").arg(shownName, errorText(err)));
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
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString fileNameOf(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Where a write to `path` must go: a link is followed to the file it names.
std::optional<QString> targetOf(const QString &path, QString *error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(name.constData(), resolved) != nullptr)
            return QFile::decodeName(resolved);
        // A broken link is replaced by the file itself.
    }
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        fail(error, QStringLiteral("%1 es una carpeta.").arg(path));
        return std::nullopt;
    }
    return path;
}

struct Pending {
    std::size_t index;
    QByteArray temporary;
    QByteArray final;
    QString shown;
    int fd;
};

// One batch of temporaries: written, flushed, renamed into place, and each
// folder flushed once.
void writeBatch(const std::vector<FileServices::Write> &writes, std::size_t first, std::size_t last,
                std::vector<FileServices::Written> &results) {
    std::vector<Pending> pending;
    for (std::size_t i = first; i < last; ++i) {
        FileServices::Written &result = results[i];
        const QString &path = writes[i].path;
        const std::optional<QString> target = targetOf(path, &result.error);
        if (!target)
            continue;
        const QString temporary = directoryOf(*target) + QLatin1Char('/') +
                                  FileServices::temporaryNameFor(fileNameOf(*target));
        Pending p{i, QFile::encodeName(temporary), QFile::encodeName(*target), path, -1};

        mode_t mode = 0644;
        struct stat existing {};
        if (::stat(p.final.constData(), &existing) == 0)
            mode = existing.st_mode & 07777;
        // A temporary file left by a run that was killed is ours to replace.
        ::unlink(p.temporary.constData());
        p.fd = ::open(p.temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (p.fd < 0) {
            const int err = errno;
            result.error = QStringLiteral("%1: %2").arg(path, errorText(err));
            continue;
        }
        if (!writeAll(p.fd, writes[i].bytes) || ::fchmod(p.fd, mode) != 0) {
            const int err = errno;
            ::close(p.fd);
            ::unlink(p.temporary.constData());
            result.error = QStringLiteral("%1: %2").arg(path, errorText(err));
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
            ::unlink(p.temporary.constData());
            result.error =
                QStringLiteral("%1: %2").arg(p.shown, errorText(synced ? closeErr : err));
            continue;
        }
        result.state = stateOf(info);
        flushed.push_back(std::move(p));
    }

    QSet<QString> folders;
    for (const Pending &p : flushed) {
        FileServices::Written &result = results[p.index];
        if (::rename(p.temporary.constData(), p.final.constData()) != 0) {
            const int err = errno;
            ::unlink(p.temporary.constData());
            result.error = QStringLiteral("%1: %2").arg(p.shown, errorText(err));
            continue;
        }
        result.ok = true;
        folders.insert(directoryOf(QFile::decodeName(p.final)));
    }
    for (const QString &folder : std::as_const(folders)) {
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

// Enough open temporaries at once to make batching pay, few enough to stay
// far from the limit of open files.
constexpr std::size_t BatchSize = 256;

} // namespace

FileServices::Probe FileServices::probe(const QString &path) {
    Probe probe;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        probe.kind = S_ISREG(info.st_mode) ? Kind::File : Kind::NotAFile;
        probe.state = stateOf(info);
        return probe;
    }
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
        struct stat link {};
        probe.kind = ::lstat(name.constData(), &link) == 0 ? Kind::NotAFile : Kind::Missing;
        return probe;
    }
    probe.kind = Kind::Failed;
    probe.error = QStringLiteral("%1: %2").arg(path, errorText(err));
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
        listing.error = err == ENOENT ? QStringLiteral("La carpeta %1 no existe.").arg(directory)
                                      : QStringLiteral("%1: %2").arg(directory, errorText(err));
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
                listing.error = QStringLiteral("%1: %2").arg(directory, errorText(err));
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

std::optional<FileServices::Contents> FileServices::read(const QString &path, QString *error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    return readOpen(fd, path, error);
}

std::optional<QByteArray> FileServices::readFile(const QString &path, QString *error) {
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
                                                                 QString *error) const {
    if (m_fd < 0)
        return FileServices::read(m_directory + QLatin1Char('/') + fileName, error);
    const int fd = ::openat(m_fd, QFile::encodeName(fileName).constData(),
                            O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    return readOpen(fd, fileName, error);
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
    const auto readRange = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            contents[i] = readOpen(
                ::openat(m_fd, names[i].constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY),
                fileNames[static_cast<qsizetype>(i)], nullptr);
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

QString FileServices::temporaryNameFor(const QString &fileName) {
    return QLatin1Char('.') + fileName + TemporarySuffix;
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

bool FileServices::writeFile(const QString &path, const QByteArray &bytes, QString *error) {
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

bool FileServices::removeFile(const QString &path, QString *error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return fail(error, QStringLiteral("%1 no existe.").arg(path));
    if (S_ISDIR(info.st_mode))
        return fail(error, QStringLiteral("%1 es una carpeta.").arg(path));
    if (::unlink(name.constData()) != 0) {
        const int err = errno;
        return fail(error, QStringLiteral("%1: %2").arg(path, errorText(err)));
    }
    return true;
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
