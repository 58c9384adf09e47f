#include "instanceguard.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// A request is a few words; a longer one is no request of ours.
constexpr qsizetype LongestRequest = 4096;

QByteArray requestLine(InstanceGuard::Request request, const Activation &activation) {
    QByteArray line = request == InstanceGuard::Request::Toggle ? "toggle" : "show";
    if (!activation.startupId.isEmpty())
        line += " startup-id=" + activation.startupId.toUtf8().toPercentEncoding();
    if (!activation.token.isEmpty())
        line += " token=" + activation.token.toUtf8().toPercentEncoding();
    return line + '\n';
}

// The socket this process bound, removed by exit() when no destructor
// runs: Qt ends the program with exit() when the display goes. A plain
// array, so that nothing of it is destroyed before the handler runs.
char g_boundSocket[sizeof(sockaddr_un::sun_path)] = {};

void removeBoundSocket() {
    if (g_boundSocket[0] != '\0')
        ::unlink(g_boundSocket);
    g_boundSocket[0] = '\0';
}

void removeAtExit(const char *path) {
    static const bool registered = std::atexit(removeBoundSocket) == 0;
    if (!registered)
        return;
    const std::size_t length = std::min(std::strlen(path), sizeof(g_boundSocket) - 1);
    std::memcpy(g_boundSocket, path, length);
    g_boundSocket[length] = '\0';
}

// The socket's address, or false when the path does not fit in one.
bool addressOf(const QString &path, sockaddr_un &address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

} // namespace

InstanceGuard::InstanceGuard(const QString &programDirectory, const QString &socketDirectory)
    : m_directory(programDirectory)
    , m_lockPath(programDirectory + QLatin1Char('/') + LockFileName) {
    const QString directory =
        socketDirectory.isEmpty() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : socketDirectory;
    if (!directory.isEmpty())
        m_socketPath = directory + QLatin1Char('/') + socketName(programDirectory);
}

InstanceGuard::~InstanceGuard() {
    if (m_server >= 0) {
        ::close(m_server);
        if (m_bound) {
            ::unlink(QFile::encodeName(m_socketPath).constData());
            if (QFile::encodeName(m_socketPath) == g_boundSocket)
                g_boundSocket[0] = '\0';
        }
    }
    if (m_notices >= 0)
        ::close(m_notices);
    if (m_lock >= 0)
        ::close(m_lock);
    if (m_folder >= 0)
        ::close(m_folder);
}

QString InstanceGuard::socketName(const QString &programDirectory) {
    const QString canonical = QFileInfo(programDirectory).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(programDirectory) : canonical;
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("quillet-notes-") + QString::fromLatin1(hash.toHex().left(16)) +
           QStringLiteral(".socket");
}

int InstanceGuard::openLockFile(bool &writable) {
    const QByteArray name = QFile::encodeName(LockFileName);
    // O_NOFOLLOW: a link planted under the lock's name must not make the
    // program truncate the file it points to.
    int fd = ::openat(m_folder, name.constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    writable = fd >= 0;
    // Another user's lock may be readable only; a read-only descriptor takes
    // the lock all the same.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::openat(m_folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    return fd;
}

void InstanceGuard::writeHolder() {
    // Not flushed to disk: the lock lives in the kernel, and after a power
    // cut no one holds it whatever the file says.
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    if (::ftruncate(m_lock, 0) == 0) {
        [[maybe_unused]] const ssize_t written =
            ::pwrite(m_lock, pid.constData(), static_cast<std::size_t>(pid.size()), 0);
    }
}

InstanceGuard::Claim InstanceGuard::claim() {
    if (m_folder >= 0)
        return Claim::Taken;
    m_folder = ::open(QFile::encodeName(m_directory).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (m_folder < 0) {
        m_failure = {FileError::Kind::System, errno, m_lockPath};
        return Claim::Unavailable;
    }
    const auto giveUp = [this](Claim claim) {
        if (m_lock >= 0)
            ::close(std::exchange(m_lock, -1));
        ::close(std::exchange(m_folder, -1));
        return claim;
    };
    bool folderLocked = true;
    if (::flock(m_folder, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return giveUp(Claim::Running);
        // A file system that locks no folder (some network ones): the file
        // alone holds the lock there.
        folderLocked = false;
    }
    bool writable = false;
    m_lock = openLockFile(writable);
    if (m_lock < 0) {
        m_failure = {FileError::Kind::System, errno, m_lockPath};
        return giveUp(Claim::Unavailable);
    }
    struct stat info {};
    if (::fstat(m_lock, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_failure = {FileError::Kind::NotAFile, 0, m_lockPath};
        return giveUp(Claim::Unavailable);
    }
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // An older version of the program holds the file alone.
        if (error == EWOULDBLOCK)
            return giveUp(Claim::Running);
        if (!folderLocked) {
            m_failure = {FileError::Kind::System, error, m_lockPath};
            return giveUp(Claim::Unavailable);
        }
    }
    if (writable)
        writeHolder();
    watchLockFile();
    listen();
    return Claim::Taken;
}

void InstanceGuard::watchLockFile() {
    m_notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notices < 0)
        return;
    // Saves rename files in the folder all the time; only names taken away
    // are of interest, and among them only the lock's.
    if (::inotify_add_watch(m_notices, QFile::encodeName(m_directory).constData(),
                            IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        ::close(std::exchange(m_notices, -1));
        return;
    }
    auto *notifier = new QSocketNotifier(m_notices, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InstanceGuard::readNotices);
}

void InstanceGuard::readNotices() {
    const QByteArray lockName = QFile::encodeName(LockFileName);
    bool lockGone = false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t size = ::read(m_notices, buffer, sizeof(buffer));
        if (size <= 0)
            break;
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            // A lost notice may have been the lock's.
            if ((event->mask & IN_Q_OVERFLOW) ||
                (event->len > 0 && lockName == QByteArray(event->name)))
                lockGone = true;
        }
    }
    if (!lockGone)
        return;
    struct stat there {};
    if (::fstatat(m_folder, lockName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return; // still there, or something else now is, which is left alone
    if (errno != ENOENT)
        return;
    // Made anew only where nothing is: a file someone put there meanwhile
    // is not taken over.
    const int fd = ::openat(m_folder, lockName.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0)
        return;
    // Locked as well, for a start on a file system that cannot lock the
    // folder, or by an older version of the program.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = fd;
    writeHolder();
}

void InstanceGuard::listen() {
    sockaddr_un address{};
    if (!addressOf(m_socketPath, address))
        return;
    m_server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_server < 0)
        return;
    // The lock is ours, so a socket still there was left by an instance that
    // died.
    ::unlink(address.sun_path);
    if (::bind(m_server, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
        return;
    m_bound = true;
    removeAtExit(address.sun_path);
    ::chmod(address.sun_path, 0600);
    // As many waiting starts as the system allows: a burst of them (a key
    // held down) must not be refused while the window handles the first.
    if (::listen(m_server, SOMAXCONN) != 0)
        return;
    m_accepting = new QSocketNotifier(m_server, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &InstanceGuard::acceptRequests);
}

void InstanceGuard::acceptRequests() {
    while (m_clients < MostClients) {
        const int connection = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            // No descriptor left (EMFILE, ENFILE): the waiting start stays
            // waiting, and the socket is not looked at again for a moment,
            // rather than at once and forever at a full core.
            if (errno == EMFILE || errno == ENFILE) {
                m_accepting->setEnabled(false);
                QTimer::singleShot(1000, this, [this] { m_accepting->setEnabled(true); });
            }
            return;
        }
        ++m_clients;
        auto *reader = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        auto received = std::make_shared<QByteArray>();
        // A client that sends no whole line in time is dropped.
        auto *late = new QTimer(reader);
        late->setSingleShot(true);
        connect(late, &QTimer::timeout, this,
                [this, reader, connection] { dropClient(reader, connection); });
        late->start(m_clientTimeoutMs);
        connect(reader, &QSocketNotifier::activated, this, [this, reader, connection, received] {
            char buffer[512];
            const ssize_t count = ::read(connection, buffer, sizeof(buffer));
            if (count > 0)
                received->append(buffer, count);
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            const qsizetype end = received->indexOf('\n');
            // The request is its first line; anything else ends the
            // conversation, and a start that went away before a whole line
            // asked nothing.
            if (end >= 0 || count <= 0 || received->size() > LongestRequest) {
                dropClient(reader, connection);
                if (end >= 0)
                    this->received(received->left(end));
            }
        });
    }
    // Held full: the starts beyond wait in the backlog until one ends.
    m_accepting->setEnabled(false);
}

void InstanceGuard::dropClient(QSocketNotifier *reader, int connection) {
    if (!reader->isEnabled())
        return;
    reader->setEnabled(false);
    reader->deleteLater();
    ::close(connection);
    --m_clients;
    m_accepting->setEnabled(true);
}

void InstanceGuard::received(const QByteArray &line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    Activation activation;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray &word = words[i];
        if (word.startsWith("startup-id="))
            activation.startupId = QString::fromUtf8(QByteArray::fromPercentEncoding(word.mid(11)));
        else if (word.startsWith("token="))
            activation.token = QString::fromUtf8(QByteArray::fromPercentEncoding(word.mid(6)));
    }
    // A word of a later version asks for the window all the same.
    if (words.first() == "toggle")
        emit toggleRequested(activation);
    else
        emit showRequested(activation);
}

bool InstanceGuard::askRunningInstance(Request request, const Activation &activation) {
    sockaddr_un address{};
    if (!addressOf(m_socketPath, address))
        return false;
    // Non-blocking: a running instance that hangs must not hang this start
    // with it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const QByteArray line = requestLine(request, activation);
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0) {
        // MSG_NOSIGNAL: a running instance that goes away meanwhile must not
        // kill this one with SIGPIPE.
        sent = ::send(fd, line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL) ==
               line.size();
    }
    ::close(fd);
    return sent;
}
