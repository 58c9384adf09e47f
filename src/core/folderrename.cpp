#include "folderrename.h"

#include "descriptor.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

FileError systemError(int errorNumber, const QString &path) {
    FileError error;
    error.kind = errorNumber == ENOENT ? FileError::Kind::Missing : FileError::Kind::System;
    error.errorNumber = errorNumber;
    error.path = path;
    return error;
}

int renameNoReplace(int folder, const char *from, const char *to) {
    // glibc 2.36 has renameat2(); the system call itself is older, and
    // reached the same way on any libc.
    return static_cast<int>(::syscall(SYS_renameat2, folder, from, folder, to, RENAME_NOREPLACE));
}

} // namespace

FileError FolderRename::rename(const QString &directory, const QString &from, const QString &to) {
    const QString toPath = directory + QLatin1Char('/') + to;
    if (from.isEmpty() || to.isEmpty() || from.contains(QLatin1Char('/')) ||
        to.contains(QLatin1Char('/')))
        return systemError(EINVAL, toPath);
    const Descriptor folder(
        ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return systemError(errno, directory);
    const QByteArray oldName = QFile::encodeName(from);
    const QByteArray newName = QFile::encodeName(to);
    if (renameNoReplace(folder.get(), oldName.constData(), newName.constData()) == 0)
        return {};
    const int refused = errno;
    if (refused != EINVAL && refused != ENOSYS)
        return systemError(refused, toPath);
    // A file system without the exclusive rename: a second hard link is
    // made, which fails where the new name is taken, and then the old name
    // goes. A crash between the two leaves both names, never neither.
    if (::linkat(folder.get(), oldName.constData(), folder.get(), newName.constData(), 0) != 0)
        return systemError(errno, toPath);
    if (::unlinkat(folder.get(), oldName.constData(), 0) != 0) {
        const int failed = errno;
        ::unlinkat(folder.get(), newName.constData(), 0);
        return systemError(failed, directory + QLatin1Char('/') + from);
    }
    return {};
}
