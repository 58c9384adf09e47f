#include "instanceguard.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestInstanceGuard : public QObject {
    Q_OBJECT
private slots:
    void secondGuardOfSameDirectorySeesFirst();
    void otherDirectoryIsAnotherProgram();
    void lockIsNotAmongTheNotes();
    void sameDirectoryThroughLinkIsSameProgram();
    void lockOfKilledInstanceDoesNotBlock();
    void releasedWhenGuardEnds();
    void secondStartAsksTheRunningOneToShow();
};

void TestInstanceGuard::secondGuardOfSameDirectorySeesFirst() {
    QTemporaryDir locks;
    QTemporaryDir program;
    InstanceGuard first(program.path(), locks.path());
    QVERIFY(!first.anotherInstanceRunning());
    // Asking again from the running instance must not report itself.
    QVERIFY(!first.anotherInstanceRunning());
    InstanceGuard second(program.path(), locks.path());
    QVERIFY(second.anotherInstanceRunning());
}

void TestInstanceGuard::otherDirectoryIsAnotherProgram() {
    QTemporaryDir locks;
    QTemporaryDir programA;
    QTemporaryDir programB;
    InstanceGuard a(programA.path(), locks.path());
    InstanceGuard b(programB.path(), locks.path());
    QVERIFY(!a.anotherInstanceRunning());
    QVERIFY(!b.anotherInstanceRunning());
}

void TestInstanceGuard::lockIsNotAmongTheNotes() {
    QTemporaryDir locks;
    QTemporaryDir program;
    InstanceGuard guard(program.path(), locks.path());
    QVERIFY(!guard.anotherInstanceRunning());
    QVERIFY(QDir(program.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(QFileInfo(guard.lockFilePath()).absolutePath(), QDir(locks.path()).absolutePath());
}

void TestInstanceGuard::sameDirectoryThroughLinkIsSameProgram() {
    QTemporaryDir locks;
    QTemporaryDir base;
    const QString real = base.path() + QStringLiteral("/real");
    const QString link = base.path() + QStringLiteral("/enlace");
    QVERIFY(QDir().mkdir(real));
    QVERIFY(QFile::link(real, link));
    InstanceGuard first(real, locks.path());
    QVERIFY(!first.anotherInstanceRunning());
    InstanceGuard second(link, locks.path());
    QVERIFY(second.anotherInstanceRunning());
}

void TestInstanceGuard::lockOfKilledInstanceDoesNotBlock() {
    QTemporaryDir locks;
    QTemporaryDir program;
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        InstanceGuard guard(program.path(), locks.path());
        if (guard.anotherInstanceRunning())
            _exit(3);
        // Dies holding the lock, as a killed instance does.
        std::raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    InstanceGuard next(program.path(), locks.path());
    QVERIFY(QFileInfo::exists(next.lockFilePath()));
    QVERIFY(!next.anotherInstanceRunning());
}

void TestInstanceGuard::releasedWhenGuardEnds() {
    QTemporaryDir locks;
    QTemporaryDir program;
    {
        InstanceGuard first(program.path(), locks.path());
        QVERIFY(!first.anotherInstanceRunning());
    }
    InstanceGuard second(program.path(), locks.path());
    QVERIFY(!second.anotherInstanceRunning());
}

void TestInstanceGuard::secondStartAsksTheRunningOneToShow() {
    QTemporaryDir locks;
    QTemporaryDir program;
    InstanceGuard running(program.path(), locks.path());
    QVERIFY(!running.anotherInstanceRunning());
    QSignalSpy shows(&running, &InstanceGuard::showRequested);

    InstanceGuard second(program.path(), locks.path());
    QVERIFY(second.anotherInstanceRunning());
    QVERIFY(second.askRunningInstanceToShow());
    QTRY_COMPARE(shows.count(), 1);

    // Another program directory has no instance to ask.
    QTemporaryDir otherProgram;
    InstanceGuard lonely(otherProgram.path(), locks.path());
    QVERIFY(!lonely.askRunningInstanceToShow());
}

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
