#include "pictures.h"

#include <QBitmap>
#include <QTest>

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void pictureSizes_data();
    void pictureSizes();
    void windowIconHasBothSizes();
    void windowIconDrawnAtEachSize_data();
    void windowIconDrawnAtEachSize();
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

void TestPictures::windowIconDrawnAtEachSize_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("panel-48") << 48;
    QTest::newRow("panel-64") << 64;
    QTest::newRow("high-density-128") << 128;
}

void TestPictures::windowIconDrawnAtEachSize() {
    QFETCH(int, size);
    const QIcon icon = Pictures::windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage image =
        icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));
    // A smaller picture blown up shows as blocks of 2 x 2 equal pixels; one drawn at its
    // size has edges that fall inside such a block.
    bool drawnAtSize = false;
    for (int y = 0; y + 1 < size && !drawnAtSize; y += 2) {
        for (int x = 0; x + 1 < size && !drawnAtSize; x += 2) {
            const QRgb corner = image.pixel(x, y);
            drawnAtSize = image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner ||
                          image.pixel(x + 1, y + 1) != corner;
        }
    }
    QVERIFY(drawnAtSize);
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
