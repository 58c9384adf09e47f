#include "nativewindow.h"

#include <QTest>

#include <optional>

class TestNativeWindow : public QObject {
    Q_OBJECT
private slots:
    void startupTime_data();
    void startupTime();
};

void TestNativeWindow::startupTime_data() {
    QTest::addColumn<QString>("startupId");
    QTest::addColumn<qlonglong>("time"); // -1 for none
    QTest::newRow("launchers-id") << QStringLiteral(
                                         "gnome-shell-2079-host-quillet-notes-1_TIME3402835")
                                  << qlonglong(3402835);
    QTest::newRow("id-with-spaces-and-slashes")
        << QStringLiteral("gnome-shell/Quillet Notes/2305-2-host_TIME43178") << qlonglong(43178);
    QTest::newRow("no-time") << QStringLiteral("kwin-12-host") << qlonglong(-1);
    QTest::newRow("time-not-at-the-end") << QStringLiteral("x_TIME12-3") << qlonglong(-1);
    QTest::newRow("zero-is-no-time") << QStringLiteral("x_TIME0") << qlonglong(-1);
    QTest::newRow("beyond-32-bits") << QStringLiteral("x_TIME4294967296") << qlonglong(-1);
    QTest::newRow("largest") << QStringLiteral("x_TIME4294967295") << qlonglong(4294967295LL);
    QTest::newRow("empty") << QString() << qlonglong(-1);
}

void TestNativeWindow::startupTime() {
    QFETCH(QString, startupId);
    QFETCH(qlonglong, time);
    const std::optional<uint32_t> found = NativeWindow::startupTime(startupId);
    QCOMPARE(found.has_value(), time >= 0);
    if (found)
        QCOMPARE(qlonglong(*found), time);
}

QTEST_APPLESS_MAIN(TestNativeWindow)
#include "tst_nativewindow.moc"
