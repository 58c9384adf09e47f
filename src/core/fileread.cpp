#include "fileservices.h"

#include "filecalls.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileCalls;

namespace {

constexpr int ReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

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

} // namespace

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
