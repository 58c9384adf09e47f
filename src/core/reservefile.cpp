#include "reservefile.h"

#include "descriptor.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char *data, qint64 length, qint64 offset) {
    while (length > 0) {
        const ssize_t done = ::pwrite(fd, data, static_cast<size_t>(length), offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        length -= done;
        offset += done;
    }
    return true;
}

} // namespace

ReserveFile::ReserveFile(const QString &path)
    : m_path(path) {}

qint64 ReserveFile::size() const {
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return info.st_size;
}

bool ReserveFile::reserve(qint64 size) {
    const Descriptor fd(::open(QFile::encodeName(m_path).constData(),
                               O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0)
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (info.st_size >= size)
        return true;
    // Zeros written, not just a length set: a file with holes, or with
    // blocks allocated but never written, can still need room when written.
    const QByteArray zeros(64 * 1024, '\0');
    for (qint64 at = info.st_size; at < size; at += zeros.size()) {
        const qint64 length = std::min<qint64>(zeros.size(), size - at);
        if (!writeAll(fd.get(), zeros.constData(), length, at))
            return false;
    }
    return ::fdatasync(fd.get()) == 0;
}

bool ReserveFile::write(qint64 offset, const QByteArray &bytes) const {
    // Never O_CREAT or O_TRUNC: the room is the file's as it is.
    const Descriptor fd(
        ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        offset + bytes.size() > info.st_size)
        return false;
    return writeAll(fd.get(), bytes.constData(), bytes.size(), offset) &&
           ::fdatasync(fd.get()) == 0;
}

std::optional<QByteArray> ReserveFile::read(qint64 offset, qint64 length) const {
    const Descriptor fd(::open(QFile::encodeName(m_path).constData(),
                               O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0 || length < 0 || offset < 0)
        return std::nullopt;
    // The length comes from the file itself, which may be damaged: nothing
    // is allocated for bytes the file does not hold.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || offset > info.st_size ||
        length > info.st_size - offset)
        return std::nullopt;
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const ssize_t n =
            ::pread(fd.get(), bytes.data() + got, static_cast<size_t>(length - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    return bytes;
}
