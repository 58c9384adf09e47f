#include "trash.h"

#include "descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Failure = Trash::Result::Failure;

Trash::Result failed(Failure failure, int error, const QString &path) {
    Trash::Result result;
    result.failure = failure;
    result.error = error;
    result.path = path;
    return result;
}

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

std::optional<struct stat> statOf(const QString &path, bool followLinks) {
    struct stat info {};
    const QByteArray name = encoded(path);
    const int status =
        followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    if (status != 0)
        return std::nullopt;
    return info;
}

QString parentOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The device a folder that may not exist yet would be made on: that of its
// nearest existing ancestor.
std::optional<dev_t> deviceOfPlace(QString path) {
    for (;;) {
        if (const std::optional<struct stat> info = statOf(path, true))
            return info->st_dev;
        if (path == QLatin1String("/"))
            return std::nullopt;
        path = parentOf(path);
    }
}

// The top folder of the file system that holds `folder` (canonical): the
// last folder on the way up that is still on `device`.
QString topOf(QString folder, dev_t device) {
    while (folder != QLatin1String("/")) {
        const QString parent = parentOf(folder);
        const std::optional<struct stat> info = statOf(parent, true);
        if (!info || info->st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// A folder of the user's own that the trash may use: made when missing, and
// refused when something else stands under its name (a file, another user's
// folder, or, where `followLinks` is not set, a link that could lead
// anywhere).
bool ownFolder(const QString &path, int &error, bool followLinks = false) {
    const QByteArray name = encoded(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat info {};
    if ((followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

struct Place {
    QString trash;
    // Where the original path in the ".trashinfo" is counted from; empty
    // for an absolute path.
    QString top;
};

// The trash of a file on `device` whose canonical folder is `folder`; where
// none can be had, `where` names the one that could not be used.
std::optional<Place> trashFor(const QString &folder, dev_t device, int &error, QString &where) {
    const QString home = Trash::homeTrash();
    where = home;
    if (deviceOfPlace(home) == device) {
        // The data directory may not exist yet on a new account; the home
        // trash is made there, private to the user, as file managers do.
        const QString data = parentOf(home);
        if (!QFileInfo(data).isDir() && !QDir().mkpath(data)) {
            error = QFileInfo::exists(data) ? ENOTDIR : EACCES;
            return std::nullopt;
        }
        // The user's own trash may be a link to a folder of theirs.
        if (!ownFolder(home, error, true))
            return std::nullopt;
        return Place{home, QString()};
    }

    const QString top = topOf(folder, device);
    const QString uid = QString::number(::getuid());
    const QString base = top == QLatin1String("/") ? QString() : top;
    // An administrator's shared trash counts only as a sticky folder of its
    // own: a link there could lead another user's files anywhere.
    const QString shared = base + QStringLiteral("/.Trash");
    if (const std::optional<struct stat> info = statOf(shared, false);
        info && S_ISDIR(info->st_mode) && (info->st_mode & S_ISVTX) && info->st_dev == device) {
        const QString mine = shared + QLatin1Char('/') + uid;
        if (ownFolder(mine, error))
            return Place{mine, top};
    }
    const QString mine = base + QStringLiteral("/.Trash-") + uid;
    where = mine;
    if (ownFolder(mine, error) && deviceOfPlace(mine) == device)
        return Place{mine, top};
    if (error == 0)
        error = EXDEV;
    return std::nullopt;
}

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Moves without replacing anything: a file of that name in the trash is
// another deleted file.
int moveInto(const QByteArray &source, int folder, const QByteArray &name) {
    if (::renameat2(AT_FDCWD, source.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot move without replacing: the name was free a
    // moment ago, when its ".trashinfo" was made.
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(AT_FDCWD, source.constData(), folder, name.constData()) == 0 ? 0 : errno;
}

void flushFolder(int folder) {
    if (folder >= 0)
        ::fsync(folder);
}

} // namespace

QByteArray Trash::trashedName(const QByteArray &name, int attempt, int longest) {
    const qsizetype dot = name.lastIndexOf('.');
    const qsizetype stemEnd = dot <= 0 ? name.size() : dot;
    const QByteArray number =
        attempt == 1 ? QByteArray() : " (" + QByteArray::number(attempt) + ')';
    const QByteArray extension = name.mid(stemEnd);
    const qsizetype room =
        longest - qsizetype(sizeof(".trashinfo") - 1) - number.size() - extension.size();
    QByteArray stem = name.left(stemEnd);
    if (stem.size() > room) {
        qsizetype cut = std::max<qsizetype>(room, 1);
        // Never in the middle of a UTF-8 character.
        while (cut > 1 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.truncate(cut);
    }
    return stem + number + extension;
}

QString Trash::homeTrash() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.startsWith(QLatin1Char('/')))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

QByteArray Trash::trashInfo(const QByteArray &originalPath, const QDateTime &deleted) {
    // RFC 2396 escaping of the bytes, as file managers decode it.
    const QByteArray path = originalPath.toPercentEncoding("/");
    return "[Trash Info]\nPath=" + path +
           "\nDeletionDate=" + deleted.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
           '\n';
}

Trash::Result Trash::moveToTrash(const QString &path, const QDateTime &deleted) {
    const QFileInfo file(path);
    const std::optional<struct stat> info = statOf(file.absoluteFilePath(), false);
    if (!info)
        return failed(Failure::NoFile, errno, path);
    if (S_ISDIR(info->st_mode))
        return failed(Failure::NotMoved, EISDIR, path);
    // The folder as the file system has it, so that the top of its file
    // system is found by going up real folders, not the links on the way.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return failed(Failure::NoFile, ENOENT, path);
    const QString source = folder + QLatin1Char('/') + file.fileName();

    int error = 0;
    QString where;
    const std::optional<Place> place = trashFor(folder, info->st_dev, error, where);
    if (!place)
        return failed(Failure::NoTrash, error, where);
    const QString filesPath = place->trash + QStringLiteral("/files");
    const QString infoPath = place->trash + QStringLiteral("/info");
    for (const QString &sub : {filesPath, infoPath}) {
        if (!ownFolder(sub, error))
            return failed(Failure::NoTrash, error, sub);
    }
    const Descriptor files(
        ::open(encoded(filesPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    const Descriptor infos(
        ::open(encoded(infoPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!files.valid() || !infos.valid())
        return failed(Failure::NoTrash, errno, place->trash);

    QByteArray original = encoded(source);
    if (!place->top.isEmpty() && place->top != QLatin1String("/"))
        original = original.mid(encoded(place->top).size() + 1);
    const QByteArray contents = trashInfo(original, deleted);
    const QByteArray sourceName = encoded(source);
    const QByteArray ownName = encoded(file.fileName());

    const long nameMax = ::fpathconf(infos.get(), _PC_NAME_MAX);
    const int longest = nameMax > 0 ? static_cast<int>(std::min(nameMax, 4096L)) : 255;
    for (int attempt = 1; attempt <= 10000; ++attempt) {
        const QByteArray name = trashedName(ownName, attempt, longest);
        const QByteArray infoName = name + ".trashinfo";
        // The ".trashinfo" comes first and is made exclusively: two deletions
        // of one name never take the same place, and no file lands in the
        // trash without saying where it was.
        const int fd = ::openat(infos.get(), infoName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return failed(Failure::NotWritten, errno, infoPath);
        const Descriptor infoFile(fd);
        const auto dropInfo = [&] { ::unlinkat(infos.get(), infoName.constData(), 0); };
        struct stat taken {};
        if (::fstatat(files.get(), name.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            // A file left there without its information is someone else's.
            dropInfo();
            continue;
        }
        if (!writeAll(infoFile.get(), contents) || ::fsync(infoFile.get()) != 0) {
            const int writeError = errno ? errno : EIO;
            dropInfo();
            return failed(Failure::NotWritten, writeError, infoPath);
        }
        const int moveError = moveInto(sourceName, files.get(), name);
        if (moveError == EEXIST) {
            dropInfo();
            continue;
        }
        if (moveError != 0) {
            dropInfo();
            return failed(Failure::NotMoved, moveError, path);
        }
        // The file is in the trash once the folders say so, also after a
        // power cut.
        flushFolder(files.get());
        flushFolder(infos.get());
        const Descriptor notes(
            ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        flushFolder(notes.get());
        Result result;
        result.trashedPath = filesPath + QLatin1Char('/') + QFile::decodeName(name);
        result.infoPath = infoPath + QLatin1Char('/') + QFile::decodeName(infoName);
        return result;
    }
    return failed(Failure::NotWritten, EEXIST, infoPath);
}
