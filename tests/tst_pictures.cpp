#include "pictures.h"

#include <QBitmap>
#include <QTest>

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void pictureSizes_data();
    void pictureSizes();
    void windowIconHasBothSizes();
    void handPointer();
};

void TestPictures::pictureSizes_data() {
    QTest::addColumn<QPixmap>("picture");
    QTest::addColumn<QSize>("size");
    QTest::newRow("unsaved-indicator") << Pictures::unsavedIndicator() << QSize(14, 14);
    QTest::newRow("saved-indicator") << Pictures::savedIndicator() << QSize(14, 14);
    QTest::newRow("donation-button") << Pictures::donationButton() << QSize(62, 31);
    const QList<QIcon> images = Pictures::tabImages();
    QCOMPARE(images.size(), 5);
    for (int i = 0; i < images.size(); ++i) {
        const QList<QSize> sizes = images[i].availableSizes();
        QCOMPARE(sizes.size(), 1);
        QTest::addRow("tab-image-%d", i + 1) << images[i].pixmap(sizes.first()) << QSize(16, 16);
    }
}

void TestPictures::pictureSizes() {
    QFETCH(QPixmap, picture);
    QFETCH(QSize, size);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), size);
}

void TestPictures::windowIconHasBothSizes() {
    const QList<QSize> sizes = Pictures::windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
}

void TestPictures::handPointer() {
    const QCursor hand = Pictures::handCursor();
    QCOMPARE(hand.shape(), Qt::BitmapCursor);
    QCOMPARE(hand.hotSpot(), QPoint(13, 9));
    QCOMPARE(hand.bitmap().size(), QSize(32, 32));
    const QImage mask = hand.mask().toImage();
    // The fingertip is drawn: the hot spot is on the hand, not beside it.
    QVERIFY(mask.pixelIndex(13, 9) != mask.pixelIndex(0, 0) ||
            mask.pixelIndex(13, 10) != mask.pixelIndex(0, 0));
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
