#include "instanceguard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray ShowRequest = "show\n";

} // namespace

InstanceGuard::InstanceGuard(const QString &programDirectory, const QString &lockDirectory) {
    QString directory = lockDirectory;
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty())
        directory = QDir::tempPath();
    QDir().mkpath(directory);
    m_path = directory + QLatin1Char('/') + lockFileName(programDirectory);
    m_lock = std::make_unique<QLockFile>(m_path);
    // An instance runs for days, so the lock must never go stale by age; only
    // a dead owner makes it stale.
    m_lock->setStaleLockTime(0);
}

InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::anotherInstanceRunning() {
    if (m_lock->isLocked())
        return false;
    if (m_lock->tryLock(0)) {
        listen();
        return false;
    }
    // tryLock only gives up on a lock whose owner it believes alive; anything
    // else (an unwritable runtime directory) must not keep the user from
    // their notes.
    return m_lock->error() == QLockFile::LockFailedError;
}

QString InstanceGuard::lockFileName(const QString &programDirectory) {
    const QString canonical = QFileInfo(programDirectory).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(programDirectory) : canonical;
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("quillet-notes-") + QString::fromLatin1(hash.toHex().left(16)) +
           QStringLiteral(".lock");
}

QString InstanceGuard::socketPath() const {
    return m_path + QStringLiteral(".socket");
}

void InstanceGuard::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket file still there was left by an
    // instance that died.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::readRequest);
}

void InstanceGuard::readRequest() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(ShowRequest))
                emit showRequested();
            socket->disconnectFromServer();
        });
    }
}

bool InstanceGuard::askRunningInstanceToShow() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(ShowRequest);
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}
