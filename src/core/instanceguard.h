#pragma once

#include "activation.h"
#include "fileerror.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

// Makes sure that one program directory, with its notes, is used by one
// running instance at a time. Two copies in different directories are
// different programs with different notes, so each may run once.
//
// The lock is held with flock() on the program directory itself, so that two
// starts on the same notes see each other whatever their XDG_RUNTIME_DIR,
// HOME or user, and so that no file a user can delete holds it: removing a
// file from the folder cannot let a second start in. The kernel lets go of
// the lock when its holder dies, so the lock of a crashed or killed instance
// never blocks. Beside it a hidden file holds the holder's process id as
// decimal text and a newline, for people and scripts to read, and is locked
// too, for a file system that cannot lock a folder. It is never removed:
// removing it would let a start that opened it a moment earlier lock a file
// no one else sees; and when someone else removes it, the holder makes it
// again at once.
//
// The holder also listens on a socket in the user's runtime directory, so
// that a second start from the same session can ask it to come forward, or
// (--toggle) to slide in or out. A request is one line: a word ("show",
// "toggle"), then the desktop's startup id and activation token of the start
// that asks, percent-encoded, as "startup-id=..." and "token=...". The
// earliest versions sent "show" alone, and so does a start with neither.
// The socket takes a burst of a few hundred starts at once; it holds at
// most MostClients of them open, and drops one that has sent no whole line
// within a couple of seconds, so that no client can hold the descriptors
// the saves need. It is removed however the program ends but by a kill
// that nothing outlives (SIGKILL): also when the toolkit ends the program
// with exit(), where no destructor runs.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // `socketDirectory` is where the socket lives; the user's runtime
    // directory when empty, and no socket when there is none.
    explicit InstanceGuard(const QString &programDirectory, const QString &socketDirectory = {});
    ~InstanceGuard() override;

    InstanceGuard(const InstanceGuard &) = delete;
    InstanceGuard &operator=(const InstanceGuard &) = delete;

    enum class Claim {
        Taken,      // this instance holds the lock, until the guard is destroyed
        Running,    // another live instance holds it
        Unavailable // the lock cannot be made or taken; failure() says why
    };
    // Takes the lock if it is free; asking again once it is held gives Taken.
    Claim claim();
    // Why the lock could not be made or taken, for Claim::Unavailable.
    FileError failure() const { return m_failure; }

    static inline const QString LockFileName = QStringLiteral(".quillet-notes.lock");
    QString lockFilePath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }
    static QString socketName(const QString &programDirectory);

    enum class Request {
        Show,   // come forward: docked, raised, with the keyboard
        Toggle, // slide out when in front, come forward otherwise
    };
    // From a second start: asks the running instance, with the desktop's
    // startup id and token of this start. Needs no claim, so that --show
    // asks before anything else is done. Returns whether it was reached.
    bool askRunningInstance(Request request, const Activation &activation = {});
    bool askRunningInstanceToShow() { return askRunningInstance(Request::Show); }

    static constexpr int MostClients = 32;
    // How long a client may take to send its line.
    void setClientTimeout(int milliseconds) { m_clientTimeoutMs = milliseconds; }
    // The clients held open now.
    int clients() const { return m_clients; }

signals:
    // A second start asked this, the running instance, to show its window
    // or to toggle it.
    void showRequested(const Activation &activation);
    void toggleRequested(const Activation &activation);

private:
    int openLockFile(bool &writable);
    void writeHolder();
    void watchLockFile();
    void readNotices();
    void listen();
    void acceptRequests();
    void dropClient(QSocketNotifier *reader, int connection);
    void received(const QByteArray &line);

    QString m_directory;
    QString m_lockPath;
    QString m_socketPath;
    FileError m_failure;
    int m_folder = -1;  // the program directory, locked while this instance holds it
    int m_lock = -1;    // the file with the process id
    int m_notices = -1; // the kernel's notices of names removed from the directory
    int m_server = -1;
    bool m_bound = false;
    QSocketNotifier *m_accepting = nullptr;
    int m_clients = 0;
    int m_clientTimeoutMs = 2000;
};
