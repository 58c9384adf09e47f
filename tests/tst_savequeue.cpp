#include "savequeue.h"

#include <QTest>

#include <atomic>
#include <future>

class TestSaveQueue : public QObject {
    Q_OBJECT
private slots:
    void waitsUntilFewEnoughAreLeft_data();
    void waitsUntilFewEnoughAreLeft();
};

void TestSaveQueue::waitsUntilFewEnoughAreLeft_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("doneByThen");
    // One piece runs, held until the wait has begun, and one waits behind it.
    QTest::newRow("none-left-waits-for-both") << 0 << 2;
    QTest::newRow("one-left-waits-for-the-running-one") << 1 << 1;
    QTest::newRow("both-left-returns-at-once") << 2 << 0;
}

void TestSaveQueue::waitsUntilFewEnoughAreLeft() {
    QFETCH(int, left);
    QFETCH(int, doneByThen);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> done = 0;
    SaveQueue queue;
    queue.add([released, &done] {
        released.wait();
        ++done;
    });
    queue.add([&done] { ++done; });

    std::atomic<int> doneAtReturn = -1;
    auto waiting = std::async(std::launch::async, [&] {
        queue.waitUntilAtMost(static_cast<std::size_t>(left));
        doneAtReturn = done.load();
    });
    if (doneByThen == 0)
        QTRY_COMPARE(doneAtReturn.load(), 0);
    release.set_value();
    waiting.wait();
    QVERIFY(doneAtReturn.load() >= doneByThen);
    queue.wait();
    QCOMPARE(done.load(), 2);
}

QTEST_APPLESS_MAIN(TestSaveQueue)
#include "tst_savequeue.moc"
