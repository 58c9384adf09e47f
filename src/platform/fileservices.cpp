#include "fileservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileServices::Listing FileServices::listFiles(const QString &directory, const QString &suffix) {
    Listing listing;
    QDir dir(directory);
    if (!dir.exists()) {
        listing.ok = false;
        listing.error = QStringLiteral("La carpeta %1 no existe.").arg(directory);
        return listing;
    }
    // QDir::Files follows links and so drops broken ones; System would bring
    // FIFOs and sockets back in, so it is left out on purpose.
    const QFileInfoList entries =
        dir.entryInfoList({}, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(suffix, Qt::CaseSensitive))
            continue;
        if (!entry.isFile())
            continue;
        listing.names.append(name);
    }
    std::sort(listing.names.begin(), listing.names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return listing;
}

std::optional<QByteArray> FileServices::readFile(const QString &path, QString *error) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("%1 no es un archivo.").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

namespace {

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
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

} // namespace

QString FileServices::temporaryNameFor(const QString &fileName) {
    return QLatin1Char('.') + fileName + TemporarySuffix;
}

bool FileServices::writeFile(const QString &path, const QByteArray &bytes, QString *error) {
    QFileInfo info(path);
    // A note that is a link to a file elsewhere stays a link: the file it
    // points to is the one replaced.
    if (info.isSymLink() && info.exists())
        info = QFileInfo(info.canonicalFilePath());
    if (info.isDir())
        return fail(error, QStringLiteral("%1 es una carpeta.").arg(path));
    const QString finalPath = info.absoluteFilePath();
    const QString temporary =
        info.absolutePath() + QLatin1Char('/') + temporaryNameFor(info.fileName());
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const QByteArray finalName = QFile::encodeName(finalPath);

    mode_t mode = 0644;
    struct stat existing {};
    if (::stat(finalName.constData(), &existing) == 0)
        mode = existing.st_mode & 07777;

    // A temporary file left by a run that was killed is ours to replace.
    ::unlink(temporaryName.constData());
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return fail(error, QStringLiteral("%1: %2").arg(path, systemError()));
    // The bytes must be on the disk before the rename makes them the file,
    // or a power cut could leave an empty note behind.
    const bool written = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const QString writeError = systemError();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporaryName.constData());
        return fail(error, QStringLiteral("%1: %2").arg(path, writeError));
    }
    if (::rename(temporaryName.constData(), finalName.constData()) != 0) {
        const QString renameError = systemError();
        ::unlink(temporaryName.constData());
        return fail(error, QStringLiteral("%1: %2").arg(path, renameError));
    }
    const int directory = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

int FileServices::removeLeftoverTemporaries(const QString &directory) {
    int removed = 0;
    const QFileInfoList entries =
        QDir(directory).entryInfoList({QStringLiteral(".*") + TemporarySuffix},
                                      QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink() && entry.isFile() && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

bool FileServices::removeFile(const QString &path, QString *error) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        if (error)
            *error = QStringLiteral("%1 no existe.").arg(path);
        return false;
    }
    if (info.isDir()) {
        if (error)
            *error = QStringLiteral("%1 es una carpeta.").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.remove()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
