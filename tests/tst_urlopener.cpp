#include "aboutbox.h"
#include "urlopener.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A stand-in for the desktop's opener on the PATH, running `script`.
bool putOpener(const QTemporaryDir &bin, const QByteArray &script) {
    QFile opener(bin.path() + QStringLiteral("/xdg-open"));
    if (!opener.open(QIODevice::WriteOnly) || opener.write(script) != script.size())
        return false;
    opener.close();
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    return opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
}

} // namespace

class TestUrlOpener : public QObject {
    Q_OBJECT
private slots:
    void addressReachesTheOpenerUnchanged();
    void failureIsReported_data();
    void failureIsReported();
    void failureAfterTheWindowWentIsDropped();
    void aboutBoxShowsIconNameAndSystem();
};

void TestUrlOpener::addressReachesTheOpenerUnchanged() {
    // A stand-in for the desktop's opener that writes down what it was given.
    QTemporaryDir bin;
    const QString said = bin.path() + QStringLiteral("/said");
    QVERIFY(putOpener(bin, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/said.tmp\" && mv "
                           "\"$(dirname \"$0\")/said.tmp\" \"$(dirname \"$0\")/said\"\n"));

    // Escapes as stored: QUrl would turn %2d into "-" and %c3 into %C3.
    const QString address =
        QStringLiteral("https://www.paypal.com/cgi-bin/"
                       "webscr?cmd=_xclick&item_name=Donaci%c3%b3n%20a&bn=PP%2dDonationsBF");
    QObject context;
    DesktopUrlOpener opener;
    opener.open(address, &context, {});
    QTRY_VERIFY(QFile::exists(said));
    QFile result(said);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()), address);
}

void TestUrlOpener::failureIsReported_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("reported");
    // xdg-open's own code for "no method available for opening".
    QTest::newRow("no-browser-is-reported") << QByteArray("#!/bin/sh\nexit 3\n") << true;
    QTest::newRow("action-failed-is-reported") << QByteArray("#!/bin/sh\nexit 4\n") << true;
    QTest::newRow("opened-is-quiet") << QByteArray("#!/bin/sh\nexit 0\n") << false;
}

void TestUrlOpener::failureIsReported() {
    QFETCH(QByteArray, script);
    QFETCH(bool, reported);
    QTemporaryDir bin;
    QVERIFY(putOpener(bin, script));
    QObject context;
    QStringList failed;
    DesktopUrlOpener opener;
    opener.open(QStringLiteral("https://www.example.org/"), &context,
                [&](const QString &address) { failed.append(address); });
    QTRY_COMPARE(opener.running(), 0);
    QCOMPARE(failed,
             reported ? QStringList{QStringLiteral("https://www.example.org/")} : QStringList{});
}

void TestUrlOpener::failureAfterTheWindowWentIsDropped() {
    QTemporaryDir bin;
    QVERIFY(putOpener(bin, "#!/bin/sh\nexit 3\n"));
    bool called = false;
    DesktopUrlOpener opener;
    {
        QObject context;
        opener.open(QStringLiteral("https://www.example.org/"), &context,
                    [&](const QString &) { called = true; });
    }
    QTRY_COMPARE(opener.running(), 0);
    QVERIFY(!called);
}

void TestUrlOpener::aboutBoxShowsIconNameAndSystem() {
    QString title;
    QString text;
    QString informative;
    bool hasIcon = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        hasIcon = !box->iconPixmap().isNull();
        box->accept();
    });
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::yellow);
    QtAboutBox().show(nullptr, {QStringLiteral("Quillet Notes"),
                                QStringLiteral("Hecho por el equipo de Quillet"), QIcon(pixmap)});
    QCOMPARE(title, QStringLiteral("Quillet Notes"));
    QCOMPARE(text, QStringLiteral("Quillet Notes"));
    QVERIFY(informative.contains(QStringLiteral("Hecho por el equipo de Quillet")));
    QVERIFY(informative.contains(AboutBox::systemDescription()));
    QVERIFY(hasIcon);
}

QTEST_MAIN(TestUrlOpener)
#include "tst_urlopener.moc"
