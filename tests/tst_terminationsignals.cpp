#include "terminationsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    void signalReachesTheEventLoop();
    void handlerKeepsErrno();
};

void TestTerminationSignals::signalReachesTheEventLoop() {
    TerminationSignals termination;
    QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);
    QCOMPARE(std::raise(SIGTERM), 0);
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested[0][0].toInt(), SIGTERM);
}

void TestTerminationSignals::handlerKeepsErrno() {
    TerminationSignals termination;
    // The code a signal interrupts may be about to read errno. Enough
    // signals, with no event loop to read them, that the handler's own
    // write finds its pipe full and fails as well.
    int changed = 0;
    for (int i = 0; i < 20000; ++i) {
        errno = EDOM;
        std::raise(SIGHUP);
        if (errno != EDOM)
            ++changed;
    }
    QCOMPARE(changed, 0);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
