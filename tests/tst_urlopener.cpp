#include "aboutbox.h"
#include "urlopener.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestUrlOpener : public QObject {
    Q_OBJECT
private slots:
    void addressReachesTheOpenerUnchanged();
    void aboutBoxShowsIconNameAndSystem();
};

void TestUrlOpener::addressReachesTheOpenerUnchanged() {
    // A stand-in for the desktop's opener that writes down what it was given.
    QTemporaryDir bin;
    const QString said = bin.path() + QStringLiteral("/said");
    QFile opener(bin.path() + QStringLiteral("/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/said.tmp\" && mv \"$(dirname "
                 "\"$0\")/said.tmp\" "
                 "\"$(dirname \"$0\")/said\"\n");
    opener.close();
    QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner));
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + qgetenv("PATH"));

    // Escapes as stored: QUrl would turn %2d into "-" and %c3 into %C3.
    const QString address =
        QStringLiteral("https://www.paypal.com/cgi-bin/"
                       "webscr?cmd=_xclick&item_name=Donaci%c3%b3n%20a&bn=PP%2dDonationsBF");
    DesktopUrlOpener().open(address);
    QTRY_VERIFY(QFile::exists(said));
    QFile result(said);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()), address);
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
