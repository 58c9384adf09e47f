#include "instanceguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using Claim = InstanceGuard::Claim;

namespace {

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A client of the socket that connects and may send a line later; -1 when
// it could not connect.
int connectTo(const QString &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The other end closed the connection.
bool closedByTheOtherEnd(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

} // namespace

class TestInstanceGuard : public QObject {
    Q_OBJECT
private slots:
    void secondGuardOfSameDirectorySeesFirst();
    void otherRuntimeDirectoryIsRefusedAllTheSame();
    void otherDirectoryIsAnotherProgram();
    void lockIsAHiddenFileHoldingTheHoldersPid();
    void sameDirectoryThroughLinkIsSameProgram();
    void lockOfKilledInstanceDoesNotBlock();
    void releasedWhenGuardEnds();
    void lockThatCannotBeMadeRefuses_data();
    void lockThatCannotBeMadeRefuses();
    void secondStartAsksTheRunningOneToShow();
    void requestReachesTheRunningOne_data();
    void requestReachesTheRunningOne();
    void requestCarriesTheStartsActivation();
    void noRuntimeDirectoryStillGuards();
    void lockFileTakenAwayStillRefusesASecondStart_data();
    void lockFileTakenAwayStillRefusesASecondStart();
    void lockFileFollowsTheUmask();
    void socketGoesWhenTheProgramEndsByExit();
    void burstOfStartsIsEveryOneHeard();
    void silentClientsAreDroppedAndCapped();
};

void TestInstanceGuard::secondGuardOfSameDirectorySeesFirst() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    InstanceGuard first(program.path(), sockets.path());
    QCOMPARE(first.claim(), Claim::Taken);
    // Asking again from the running instance must not report itself.
    QCOMPARE(first.claim(), Claim::Taken);
    InstanceGuard second(program.path(), sockets.path());
    QCOMPARE(second.claim(), Claim::Running);
}

void TestInstanceGuard::otherRuntimeDirectoryIsRefusedAllTheSame() {
    // As from su, ssh or cron: another runtime directory, the same notes.
    QTemporaryDir session;
    QTemporaryDir elsewhere;
    QTemporaryDir program;
    InstanceGuard first(program.path(), session.path());
    QCOMPARE(first.claim(), Claim::Taken);
    InstanceGuard second(program.path(), elsewhere.path());
    QCOMPARE(second.claim(), Claim::Running);
}

void TestInstanceGuard::otherDirectoryIsAnotherProgram() {
    QTemporaryDir sockets;
    QTemporaryDir programA;
    QTemporaryDir programB;
    InstanceGuard a(programA.path(), sockets.path());
    InstanceGuard b(programB.path(), sockets.path());
    QCOMPARE(a.claim(), Claim::Taken);
    QCOMPARE(b.claim(), Claim::Taken);
}

void TestInstanceGuard::lockIsAHiddenFileHoldingTheHoldersPid() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    InstanceGuard guard(program.path(), sockets.path());
    QCOMPARE(guard.claim(), Claim::Taken);
    QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral(".quillet-notes.lock")});
    QCOMPARE(guard.lockFilePath(), program.path() + QStringLiteral("/.quillet-notes.lock"));
    QCOMPARE(contents(guard.lockFilePath()), QByteArray::number(::getpid()) + '\n');
    // The socket stays out of the notes folder.
    QCOMPARE(QFileInfo(guard.socketPath()).absolutePath(), QDir(sockets.path()).absolutePath());
}

void TestInstanceGuard::sameDirectoryThroughLinkIsSameProgram() {
    QTemporaryDir sockets;
    QTemporaryDir base;
    const QString real = base.path() + QStringLiteral("/real");
    const QString link = base.path() + QStringLiteral("/enlace");
    QVERIFY(QDir().mkdir(real));
    QVERIFY(QFile::link(real, link));
    InstanceGuard first(real, sockets.path());
    QCOMPARE(first.claim(), Claim::Taken);
    InstanceGuard second(link, sockets.path());
    QCOMPARE(second.claim(), Claim::Running);
    QCOMPARE(second.socketPath(), first.socketPath());
}

void TestInstanceGuard::lockOfKilledInstanceDoesNotBlock() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        InstanceGuard guard(program.path(), sockets.path());
        if (guard.claim() != Claim::Taken)
            _exit(3);
        // Dies holding the lock and its socket, as a killed instance does.
        std::raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    InstanceGuard next(program.path(), sockets.path());
    QCOMPARE(contents(next.lockFilePath()), QByteArray::number(child) + '\n');
    QVERIFY(QFileInfo::exists(next.socketPath()));
    QCOMPARE(next.claim(), Claim::Taken);
    QCOMPARE(contents(next.lockFilePath()), QByteArray::number(::getpid()) + '\n');
    // The dead instance's socket was replaced by one that answers.
    QSignalSpy shows(&next, &InstanceGuard::showRequested);
    InstanceGuard second(program.path(), sockets.path());
    QVERIFY(second.askRunningInstanceToShow());
    QTRY_COMPARE(shows.count(), 1);
}

void TestInstanceGuard::releasedWhenGuardEnds() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    QString socket;
    {
        InstanceGuard first(program.path(), sockets.path());
        QCOMPARE(first.claim(), Claim::Taken);
        socket = first.socketPath();
        QVERIFY(QFileInfo::exists(socket));
    }
    QVERIFY(!QFileInfo::exists(socket));
    InstanceGuard second(program.path(), sockets.path());
    QCOMPARE(second.claim(), Claim::Taken);
}

void TestInstanceGuard::lockThatCannotBeMadeRefuses_data() {
    QTest::addColumn<QString>("fault");
    // Each of these fails for root as well.
    QTest::newRow("lock-name-is-a-directory") << QStringLiteral("directory");
    QTest::newRow("lock-name-is-a-fifo") << QStringLiteral("fifo");
    QTest::newRow("lock-name-is-a-dangling-link") << QStringLiteral("link");
    QTest::newRow("program-directory-is-gone") << QStringLiteral("gone");
}

void TestInstanceGuard::lockThatCannotBeMadeRefuses() {
    QFETCH(QString, fault);
    QTemporaryDir sockets;
    QTemporaryDir base;
    const QString program = base.path() + QStringLiteral("/programa");
    const QString lock = program + QStringLiteral("/.quillet-notes.lock");
    const QString target = base.path() + QStringLiteral("/otro");
    if (fault != QLatin1String("gone"))
        QVERIFY(QDir().mkdir(program));
    if (fault == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(lock));
    if (fault == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    if (fault == QLatin1String("link"))
        QVERIFY(QFile::link(target, lock));

    InstanceGuard guard(program, sockets.path());
    QCOMPARE(guard.claim(), Claim::Unavailable);
    QVERIFY(guard.failure().isError());
    QCOMPARE(guard.failure().path, lock);
    // Nothing was made in the link's name, and no socket invites a second
    // start to think this one runs.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QDir(sockets.path())
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestInstanceGuard::secondStartAsksTheRunningOneToShow() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    InstanceGuard running(program.path(), sockets.path());
    QCOMPARE(running.claim(), Claim::Taken);
    QSignalSpy shows(&running, &InstanceGuard::showRequested);

    InstanceGuard second(program.path(), sockets.path());
    QCOMPARE(second.claim(), Claim::Running);
    QVERIFY(second.askRunningInstanceToShow());
    QTRY_COMPARE(shows.count(), 1);

    // Another program directory has no instance to ask.
    QTemporaryDir otherProgram;
    InstanceGuard lonely(otherProgram.path(), sockets.path());
    QVERIFY(!lonely.askRunningInstanceToShow());
}

void TestInstanceGuard::requestReachesTheRunningOne_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("shows");
    QTest::addColumn<int>("toggles");
    QTest::addColumn<QString>("startupId");
    // What the earliest versions send on a second start.
    QTest::newRow("plain-show-of-an-older-start") << QByteArray("show\n") << 1 << 0 << QString();
    QTest::newRow("toggle") << QByteArray("toggle\n") << 0 << 1 << QString();
    QTest::newRow("toggle-with-a-startup-id")
        << QByteArray("toggle startup-id=gnome-shell%2FQuillet%20Notes%2F7_TIME42\n") << 0 << 1
        << QStringLiteral("gnome-shell/Quillet Notes/7_TIME42");
    QTest::newRow("word-of-a-later-version-shows") << QByteArray("abrir\n") << 1 << 0 << QString();
    QTest::newRow("rest-after-the-line-ignored")
        << QByteArray("show\ntoggle\n") << 1 << 0 << QString();
    // A start that went away before it finished its line asked nothing.
    QTest::newRow("no-whole-line-asks-nothing") << QByteArray("toggle") << 0 << 0 << QString();
    QTest::newRow("nothing-sent-asks-nothing") << QByteArray() << 0 << 0 << QString();
}

void TestInstanceGuard::requestReachesTheRunningOne() {
    QFETCH(QByteArray, sent);
    QFETCH(int, shows);
    QFETCH(int, toggles);
    QFETCH(QString, startupId);
    QTemporaryDir sockets;
    QTemporaryDir program;
    InstanceGuard running(program.path(), sockets.path());
    QCOMPARE(running.claim(), Claim::Taken);
    QSignalSpy shown(&running, &InstanceGuard::showRequested);
    QSignalSpy toggled(&running, &InstanceGuard::toggleRequested);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(running.socketPath());
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    QCOMPARE(::send(fd, sent.constData(), static_cast<std::size_t>(sent.size()), MSG_NOSIGNAL),
             ssize_t(sent.size()));
    ::shutdown(fd, SHUT_WR);
    // The running one closes the connection once it has taken the request,
    // or has seen that none comes.
    const auto closedByTheRunningOne = [fd] {
        char byte;
        return ::read(fd, &byte, 1) == 0;
    };
    QTRY_VERIFY(closedByTheRunningOne());
    ::close(fd);
    QCOMPARE(shown.count(), shows);
    QCOMPARE(toggled.count(), toggles);
    QSignalSpy &asked = shows ? shown : toggled;
    if (shows + toggles > 0)
        QCOMPARE(asked[0][0].value<Activation>().startupId, startupId);
}

void TestInstanceGuard::requestCarriesTheStartsActivation() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    InstanceGuard running(program.path(), sockets.path());
    QCOMPARE(running.claim(), Claim::Taken);
    QSignalSpy toggled(&running, &InstanceGuard::toggleRequested);
    // A key bound in the desktop asks before it claims anything.
    InstanceGuard asking(program.path(), sockets.path());
    const Activation activation{QStringLiteral("kwin 3 host_TIME77"), QStringLiteral("tok=en/1 2")};
    QVERIFY(asking.askRunningInstance(InstanceGuard::Request::Toggle, activation));
    QTRY_COMPARE(toggled.count(), 1);
    QCOMPARE(toggled[0][0].value<Activation>(), activation);
}

void TestInstanceGuard::noRuntimeDirectoryStillGuards() {
    QTemporaryDir program;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    InstanceGuard first(program.path());
    InstanceGuard second(program.path());
    qputenv("XDG_RUNTIME_DIR", saved);
    QCOMPARE(first.claim(), Claim::Taken);
    QCOMPARE(second.claim(), Claim::Running);
    QVERIFY(!second.askRunningInstanceToShow());
}

void TestInstanceGuard::lockFileTakenAwayStillRefusesASecondStart_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("lock-file-deleted") << QStringLiteral("delete");
    QTest::newRow("lock-file-moved-away") << QStringLiteral("move");
}

void TestInstanceGuard::lockFileTakenAwayStillRefusesASecondStart() {
    QFETCH(QString, how);
    QTemporaryDir sockets;
    QTemporaryDir program;
    InstanceGuard running(program.path(), sockets.path());
    QCOMPARE(running.claim(), Claim::Taken);
    QSignalSpy shows(&running, &InstanceGuard::showRequested);
    const QString lock = running.lockFilePath();
    if (how == QLatin1String("delete"))
        QVERIFY(QFile::remove(lock));
    else
        QVERIFY(QFile::rename(lock, program.path() + QStringLiteral("/apartado")));
    // At once, before the holder has seen it go.
    InstanceGuard second(program.path(), sockets.path());
    QCOMPARE(second.claim(), Claim::Running);
    QVERIFY(second.askRunningInstanceToShow());
    QTRY_COMPARE(shows.count(), 1);
    // The holder makes the file again, with its process id.
    QTRY_COMPARE(contents(lock), QByteArray::number(::getpid()) + '\n');
    InstanceGuard third(program.path(), sockets.path());
    QCOMPARE(third.claim(), Claim::Running);
    // Taken away again, it comes back again.
    QVERIFY(QFile::remove(lock));
    QTRY_COMPARE(contents(lock), QByteArray::number(::getpid()) + '\n');
    QCOMPARE(running.claim(), Claim::Taken);
}

void TestInstanceGuard::lockFileFollowsTheUmask() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    const mode_t saved = ::umask(077);
    InstanceGuard guard(program.path(), sockets.path());
    const Claim claim = guard.claim();
    ::umask(saved);
    QCOMPARE(claim, Claim::Taken);
    QCOMPARE(QFileInfo(guard.lockFilePath()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

void TestInstanceGuard::socketGoesWhenTheProgramEndsByExit() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    const QString socket = InstanceGuard(program.path(), sockets.path()).socketPath();
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The guard is never destroyed: exit() ends the program, as Qt's
        // X11 support does when the display goes.
        auto *guard = new InstanceGuard(program.path(), sockets.path());
        if (guard->claim() != Claim::Taken || !QFileInfo::exists(socket))
            _exit(3);
        std::exit(0); // NOLINT(concurrency-mt-unsafe): exit() is what is tested
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Ended by exit(), not refused (3); a sanitizer build may give its own
    // status for what the toolkit leaves behind at exit().
    QVERIFY(WIFEXITED(status));
    QVERIFY(WEXITSTATUS(status) != 3);
    QVERIFY(!QFileInfo::exists(socket));
}

void TestInstanceGuard::burstOfStartsIsEveryOneHeard() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    InstanceGuard running(program.path(), sockets.path());
    QCOMPARE(running.claim(), Claim::Taken);
    QSignalSpy shows(&running, &InstanceGuard::showRequested);
    // Three hundred starts at once, before the running one looks at any;
    // fewer where the system lets no socket keep as many waiting.
    QFile limit(QStringLiteral("/proc/sys/net/core/somaxconn"));
    const int most = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 0;
    const int Starts = most > 0 ? std::min(300, most) : 300;
    std::vector<int> clients;
    for (int i = 0; i < Starts; ++i) {
        const int fd = connectTo(running.socketPath());
        QVERIFY2(fd >= 0, qPrintable(QStringLiteral("start %1 refused").arg(i)));
        QCOMPARE(::send(fd, "show\n", 5, MSG_NOSIGNAL), ssize_t(5));
        clients.push_back(fd);
    }
    QTRY_COMPARE_WITH_TIMEOUT(shows.count(), Starts, 20000);
    for (const int fd : clients)
        ::close(fd);
    QTRY_COMPARE(running.clients(), 0);
}

void TestInstanceGuard::silentClientsAreDroppedAndCapped() {
    QTemporaryDir sockets;
    QTemporaryDir program;
    InstanceGuard running(program.path(), sockets.path());
    // Long enough that the cap is seen whatever the load, short enough
    // that the test does not wait long for three rounds of them.
    running.setClientTimeout(1000);
    QCOMPARE(running.claim(), Claim::Taken);
    QSignalSpy shows(&running, &InstanceGuard::showRequested);
    // Many clients that connect and never send a line.
    std::vector<int> silent;
    for (int i = 0; i < 3 * InstanceGuard::MostClients; ++i) {
        const int fd = connectTo(running.socketPath());
        QVERIFY(fd >= 0);
        silent.push_back(fd);
    }
    // No more than the cap are held at a time, and each is dropped in time.
    QTRY_COMPARE(running.clients(), InstanceGuard::MostClients);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(silent.begin(), silent.end(), [](int fd) { return closedByTheOtherEnd(fd); }),
        30000);
    QCOMPARE(running.clients(), 0);
    // A start after them is heard.
    InstanceGuard second(program.path(), sockets.path());
    QVERIFY(second.askRunningInstanceToShow());
    QTRY_COMPARE(shows.count(), 1);
    for (const int fd : silent)
        ::close(fd);
}

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
