#include "fileservices.h"

#include "filecalls.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileCalls;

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
