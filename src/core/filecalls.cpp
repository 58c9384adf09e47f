#include "filecalls.h"

#include <climits>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace FileCalls {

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

QString directoryOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString fileNameOf(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray realPathOf(const QByteArray &path) {
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

bool beneath(const QByteArray &realFolder, const QByteArray &resolved) {
    if (realFolder.isEmpty() || resolved.isEmpty())
        return false;
    if (realFolder == "/")
        return resolved.size() > 1;
    return resolved.size() > realFolder.size() + 1 && resolved.startsWith(realFolder) &&
           resolved[realFolder.size()] == '/';
}

bool leadsOutside(const QByteArray &folder, const QByteArray &linkPath) {
    return !beneath(realPathOf(folder), realPathOf(linkPath));
}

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

} // namespace FileCalls
