#include "instanceguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Claim = InstanceGuard::Claim;

namespace {

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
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
    void noRuntimeDirectoryStillGuards();
    void lockFileTakenAwayStillRefusesASecondStart_data();
    void lockFileTakenAwayStillRefusesASecondStart();
    void lockFileFollowsTheUmask();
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

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
