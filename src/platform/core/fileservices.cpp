#include "fileservices.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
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

// Orders two strings of bytes as memcmp() and then their lengths would, eight
// bytes at a time: the listing's keys are short, and most of a comparison is
// the part they share.
int compareBytes(const char *a, qsizetype aSize, const char *b, qsizetype bSize) {
    const qsizetype shorter = std::min(aSize, bSize);
    qsizetype i = 0;
    for (; i + 8 <= shorter; i += 8) {
        quint64 x = 0;
        quint64 y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return qFromBigEndian(x) < qFromBigEndian(y) ? -1 : 1;
    }
    for (; i < shorter; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return aSize < bSize ? -1 : aSize > bSize ? 1 : 0;
}

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Runs `work` for each index below `count`, on a few threads side by side
// when there are many: opening and looking at small files is time in the
// kernel, one file after the other, and with many notes it is most of what
// reading them costs. The threads take the indices a few at a time, so that
// one held up by the machine's load does not keep the others waiting.
template <typename Work> void sideBySide(std::size_t count, const Work &work) {
    constexpr std::size_t FilesPerThread = 64;
    constexpr std::size_t MostThreads = 4;
    constexpr std::size_t Step = 16;
    const std::size_t threads = std::clamp<std::size_t>(count / FilesPerThread, 1, MostThreads);
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t first; (first = next.fetch_add(Step)) < count;) {
            for (std::size_t i = first; i < std::min(count, first + Step); ++i)
                work(i);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the others share the work
        }
    }
    take();
    for (std::thread &helper : helpers)
        helper.join();
}

constexpr int ReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// How the file `name` in the folder `dir` (whose path is `folder`) looks,
// links followed: nothing when it is gone, is no regular file or `user` may
// not read it. The owner's permission bits say at once whether the owner may
// read; anyone else asks the kernel. Root reads every file.
std::optional<FileServices::FileState> stateIn(int dir, const char *name, const QByteArray &folder,
                                               uid_t user) {
    struct stat info {};
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    bool outside = false;
    if (S_ISLNK(info.st_mode)) {
        if (::fstatat(dir, name, &info, 0) != 0)
            return std::nullopt;
        outside = leadsOutside(folder, dir == AT_FDCWD ? QByteArray(name) : folder + '/' + name);
    }
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    const bool readable =
        user == 0 || (info.st_uid == user ? (info.st_mode & S_IRUSR) != 0
                                          : ::faccessat(dir, name, R_OK, AT_EACCESS) == 0);
    if (!readable)
        return std::nullopt;
    FileServices::FileState state = stateOf(info);
    state.outsideFolder = outside;
    return state;
}

// Looks at the files of a folder while it is still being listed: the listing
// hands the names over a few dozen at a time, and helper threads look at each
// batch as it comes, so that the kernel's time for both goes side by side.
class StatePipeline {
public:
    StatePipeline(int dir, const QByteArray &folder)
        : m_dir(dir)
        , m_folder(folder)
        , m_user(::geteuid()) {}
    StatePipeline(const StatePipeline &) = delete;
    StatePipeline &operator=(const StatePipeline &) = delete;
    ~StatePipeline() { finish(); }

    void add(const char *name) {
        if (m_filling.names.size() == BatchSize)
            publish();
        m_filling.names.emplace_back(name);
    }

    // Every name's state, in the order they were added.
    std::vector<std::optional<FileServices::FileState>> finish() {
        publish();
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        work(); // the listing's thread takes its share of what is left
        for (std::thread &helper : m_helpers)
            helper.join();
        m_helpers.clear();
        std::size_t count = 0;
        for (const Batch &batch : m_batches)
            count += batch.states.size();
        std::vector<std::optional<FileServices::FileState>> states;
        states.reserve(count);
        for (Batch &batch : m_batches) {
            for (std::optional<FileServices::FileState> &state : batch.states)
                states.push_back(state);
            batch = Batch(); // its memory goes as the states come out
        }
        m_batches.clear();
        m_taken = 0;
        return states;
    }

private:
    static constexpr std::size_t BatchSize = 64;
    static constexpr std::size_t MostHelpers = 3;

    struct Batch {
        std::vector<std::string> names;
        std::vector<std::optional<FileServices::FileState>> states;
    };

    void publish() {
        if (m_filling.names.empty())
            return;
        // The helpers allocate nothing: a thread that never asks for memory
        // is given no arena of the allocator's, and shares none with the
        // window's thread, which is building the controls meanwhile.
        m_filling.states.resize(m_filling.names.size());
        {
            const std::lock_guard lock(m_mutex);
            m_batches.push_back(std::move(m_filling));
        }
        m_filling = Batch();
        m_changed.notify_one();
        // A helper more for each batch, up to a few: a small folder is
        // looked at by the listing's thread alone, at its end.
        if (m_batches.size() > 1 && m_helpers.size() < MostHelpers) {
            try {
                m_helpers.emplace_back(&StatePipeline::work, this);
            } catch (const std::system_error &) {
                // no thread to be had: the others, or the listing, do it
            }
        }
    }

    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_taken < m_batches.size() || m_done; });
            if (m_taken == m_batches.size())
                return;
            Batch &batch = m_batches[m_taken++]; // a deque's elements stay put
            lock.unlock();
            for (std::size_t i = 0; i < batch.names.size(); ++i)
                batch.states[i] = stateIn(m_dir, batch.names[i].c_str(), m_folder, m_user);
            lock.lock();
        }
    }

    const int m_dir;
    const QByteArray m_folder;
    const uid_t m_user;
    Batch m_filling;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    std::size_t m_taken = 0;
    bool m_done = false;
    std::vector<std::thread> m_helpers;
};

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
                                              bool (*alsoAccept)(const QString &name),
                                              bool withStates) {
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
    std::vector<QString> found;
    std::optional<StatePipeline> states;
    if (withStates)
        states.emplace(fd, QFile::encodeName(directory));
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
        const QByteArrayView raw(entry->d_name, static_cast<qsizetype>(std::strlen(entry->d_name)));
        if (raw.startsWith('.')) {
            if (removeLeftovers && raw.endsWith(leftover)) {
                struct stat info {};
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(info.st_mode))
                    ::unlinkat(fd, entry->d_name, 0);
            }
            continue;
        }
        QString name;
        if (!raw.endsWith(wanted)) {
            if (!alsoAccept)
                continue;
            name = QFile::decodeName(entry->d_name);
            if (!alsoAccept(name))
                continue;
        }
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
        // An ASCII name reads the same in every locale; any other goes the
        // locale's way, and must come back to the same bytes.
        if (isAscii(raw)) {
            if (name.isNull())
                name = QString::fromLatin1(raw);
        } else {
            if (name.isNull())
                name = QFile::decodeName(entry->d_name);
            if (QFile::encodeName(name) != raw) {
                listing.undecodable.append(escapedName(raw.toByteArray()));
                continue;
            }
        }
        if (link)
            listing.links.append(name);
        found.push_back(std::move(name));
        if (states)
            states->add(entry->d_name);
    }
    std::vector<std::optional<FileState>> stateOfFound;
    if (states)
        stateOfFound = states->finish();
    ::closedir(dir);
    // The folded keys are made once per name, not once per comparison, all
    // in one string of bytes: each UTF-16 unit high byte first, so that
    // comparing bytes orders the keys as comparing the units would. An ASCII
    // name's key is its lower case.
    std::vector<std::pair<qsizetype, qsizetype>> keys; // where each name's key lies in `folded`
    keys.reserve(found.size());
    qsizetype units = 0;
    for (const QString &name : found) {
        const qsizetype at = units;
        units += isAscii(name) ? name.size() : name.toCaseFolded().size();
        keys.emplace_back(at * 2, (units - at) * 2);
    }
    QByteArray folded(units * 2, Qt::Uninitialized);
    char *out = folded.data();
    const auto put = [&out](char16_t unit) {
        *out++ = static_cast<char>(unit >> 8);
        *out++ = static_cast<char>(unit & 0xFF);
    };
    for (const QString &name : found) {
        if (isAscii(name)) {
            for (const QChar c : name)
                put(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode());
        } else {
            for (const QChar c : name.toCaseFolded())
                put(c.unicode());
        }
    }
    const auto compareKeys = [&](std::size_t a, std::size_t b) {
        return compareBytes(folded.constData() + keys[a].first, keys[a].second,
                            folded.constData() + keys[b].first, keys[b].second);
    };
    std::vector<std::size_t> order(found.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int compared = compareKeys(a, b);
        return compared != 0 ? compared < 0 : found[a] < found[b];
    });
    listing.names.reserve(static_cast<qsizetype>(found.size()));
    for (const std::size_t i : order)
        listing.names.append(std::move(found[i]));
    if (withStates) {
        listing.states.reserve(order.size());
        for (const std::size_t i : order)
            listing.states.push_back(stateOfFound[i]);
    }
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
FileServices::Folder::readEach(const QStringList &fileNames, const Then &then) const {
    const auto count = static_cast<std::size_t>(fileNames.size());
    std::vector<std::optional<Contents>> contents(count);
    const QByteArray folder = QFile::encodeName(m_directory);
    sideBySide(count, [&](std::size_t i) {
        const QString &fileName = fileNames[static_cast<qsizetype>(i)];
        std::optional<Contents> &read = contents[i];
        read = m_fd < 0 ? FileServices::read(m_directory + QLatin1Char('/') + fileName)
                        : readIn(m_fd, QFile::encodeName(fileName), folder, fileName, nullptr);
        if (read && then)
            then(i, *read);
    });
    return contents;
}

std::vector<std::optional<FileServices::FileState>>
FileServices::Folder::statEach(const QStringList &fileNames) const {
    const auto count = static_cast<std::size_t>(fileNames.size());
    std::vector<std::optional<FileState>> states(count);
    const QByteArray folder = QFile::encodeName(m_directory);
    const int dir = m_fd >= 0 ? m_fd : AT_FDCWD;
    const uid_t user = ::geteuid();
    sideBySide(count, [&](std::size_t i) {
        const QString &fileName = fileNames[static_cast<qsizetype>(i)];
        const QByteArray name =
            QFile::encodeName(m_fd >= 0 ? fileName : m_directory + QLatin1Char('/') + fileName);
        states[i] = stateIn(dir, name.constData(), folder, user);
    });
    return states;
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
