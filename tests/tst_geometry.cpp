#include "screenmetrics.h"
#include "twipsgeometry.h"
#include "windowgeometry.h"

#include <QTest>
#include <QWidget>

class TestGeometry : public QObject {
    Q_OBJECT
private slots:
    void toPixels_data();
    void toPixels();
    void readsBackExactlyWhatWasSet_data();
    void readsBackExactlyWhatWasSet();
    void windowIsMeasuredOutside_data();
    void windowIsMeasuredOutside();
    void windowTakesOverUserResize();
    void realFrameKeepsWhatWasAskedFor_data();
    void realFrameKeepsWhatWasAskedFor();
    void realScreenMetrics();
    void dockingMonitor_data();
    void dockingMonitor();
    void freePart_data();
    void freePart();
};

using Monitor = ScreenMetrics::Monitor;
Q_DECLARE_METATYPE(QList<Monitor>)

void TestGeometry::toPixels_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<QRectF>("twips");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("15-design-button")
        << 15.0f << QRectF(7200, 120, 135, 5415) << QRect(480, 8, 9, 361);
    QTest::newRow("12-design-button")
        << 12.0f << QRectF(7200, 120, 135, 5415) << QRect(600, 10, 11, 451);
    QTest::newRow("15-indicator-is-14px")
        << 15.0f << QRectF(2280, 4800, 210, 210) << QRect(152, 320, 14, 14);
    QTest::newRow("negative-position")
        << 15.0f << QRectF(-480, -480, 150, 150) << QRect(-32, -32, 10, 10);
    QTest::newRow("negative-size-is-empty") << 15.0f << QRectF(0, 0, -30, -30) << QRect(0, 0, 0, 0);
    // Neighbours that meet in twips meet on screen even off the pixel grid.
    QTest::newRow("edges-rounded-not-sizes") << 12.0f << QRectF(6, 6, 12, 12) << QRect(1, 1, 1, 1);
}

void TestGeometry::toPixels() {
    QFETCH(float, factor);
    QFETCH(QRectF, twips);
    QFETCH(QRect, pixels);
    QCOMPARE(TwipsGeometry::toPixels(float(twips.x()), float(twips.y()), float(twips.width()),
                                     float(twips.height()), factor, factor),
             pixels);
}

void TestGeometry::readsBackExactlyWhatWasSet_data() {
    QTest::addColumn<float>("factor");
    QTest::newRow("15-twips-per-pixel") << 15.0f;
    QTest::newRow("12-twips-per-pixel") << 12.0f;
}

void TestGeometry::readsBackExactlyWhatWasSet() {
    QFETCH(float, factor);
    FixedScreenMetrics metrics(factor, factor);
    QWidget parent;
    QWidget child(&parent);
    TwipsGeometry g(&child, metrics);
    // Values that are no whole number of pixels come back unrounded.
    g.setGeometry(1234.5f, 7.25f, 3615.125f, 0.5f);
    QCOMPARE(g.left(), 1234.5f);
    QCOMPARE(g.top(), 7.25f);
    QCOMPARE(g.width(), 3615.125f);
    QCOMPARE(g.height(), 0.5f);
    g.setWidth(100.0f / 3.0f);
    QCOMPARE(g.width(), 100.0f / 3.0f);
    QCOMPARE(child.geometry(),
             TwipsGeometry::toPixels(1234.5f, 7.25f, 100.0f / 3.0f, 0.5f, factor, factor));
}

void TestGeometry::windowIsMeasuredOutside_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<QMargins>("frame");
    // Where the client area goes for an outer corner of -480, -480 twips.
    QTest::addColumn<QPoint>("client");
    QTest::newRow("15-twips-per-pixel") << 15.0f << QMargins(4, 22, 4, 4) << QPoint(-28, -10);
    QTest::newRow("12-twips-per-pixel") << 12.0f << QMargins(5, 28, 5, 5) << QPoint(-35, -12);
}

void TestGeometry::windowIsMeasuredOutside() {
    QFETCH(float, factor);
    QFETCH(QMargins, frame);
    QFETCH(QPoint, client);
    FixedScreenMetrics metrics(factor, factor);
    QWidget window;
    WindowGeometry g(&window, metrics);
    QCOMPARE(g.frameMarginsPixels(), frame);

    g.setClientSize(9255.0f, 8460.0f);
    QCOMPARE(window.size(), QSize(qRound(9255 / factor), qRound(8460 / factor)));
    QCOMPARE(g.width(), float(window.width() + frame.left() + frame.right()) * factor);
    QCOMPARE(g.height(), float(window.height() + frame.top() + frame.bottom()) * factor);

    g.setWidth(6000.5f);
    g.setHeight(4500.0f);
    QCOMPARE(g.width(), 6000.5f);
    QCOMPARE(g.height(), 4500.0f);
    QCOMPARE(window.width(), qRound(6000.5f / factor) - frame.left() - frame.right());
    QCOMPARE(window.height(), qRound(4500.0f / factor) - frame.top() - frame.bottom());

    g.setLeft(-480.0f);
    g.setTop(-480.0f);
    // The client area is placed inside the frame the window will get.
    QCOMPARE(window.geometry().topLeft(), client);
    QCOMPARE(g.left(), -480.0f);
    g.sync();
    QCOMPARE(g.left(), -480.0f);
    QCOMPARE(g.width(), 6000.5f);
}

void TestGeometry::windowTakesOverUserResize() {
    FixedScreenMetrics metrics(15.0f, 15.0f);
    QWidget window;
    WindowGeometry g(&window, metrics);
    g.setWidth(6000.0f);
    g.setLeft(300.0f);
    // As if the user dragged the frame and moved the window: its frame's
    // corner to 40, 0, and so the client area to 44, 22.
    window.resize(500, window.height());
    window.move(44, 22);
    g.sync();
    QCOMPARE(g.width(), float(500 + 8) * 15.0f);
    QCOMPARE(g.left(), 600.0f);
}

void TestGeometry::realFrameKeepsWhatWasAskedFor_data() {
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<float>("outerWidth");
    // Shown offscreen the window gets a frame of 2 px all round instead of
    // the reference frame of 4 px at the sides and 22 px at the top.
    QTest::newRow("new-window-keeps-its-client-area") << true << QSize(617, 564) << 9315.0f;
    QTest::newRow("stored-size-keeps-its-outer-size") << false << QSize(596, 529) << 9000.0f;
}

void TestGeometry::realFrameKeepsWhatWasAskedFor() {
    QFETCH(bool, newWindow);
    QFETCH(QSize, client);
    QFETCH(float, outerWidth);
    FixedScreenMetrics metrics(15.0f, 15.0f);
    QWidget window;
    WindowGeometry g(&window, metrics);
    g.setClientSize(9255.0f, 8460.0f);
    if (!newWindow) {
        g.setWidth(9000.0f);
        g.setHeight(8000.0f);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(g.adoptFrame(true));
    QCOMPARE(g.frameMarginsPixels(), QMargins(2, 2, 2, 2));
    QCOMPARE(window.size(), client);
    QCOMPARE(g.width(), outerWidth);
    // Adopting the same frame again changes nothing.
    QVERIFY(!g.adoptFrame(true));
}

void TestGeometry::realScreenMetrics() {
    QtScreenMetrics metrics;
    QVERIFY(metrics.twipsPerPixelX() > 0.0f);
    QVERIFY(metrics.twipsPerPixelY() > 0.0f);
    QVERIFY(metrics.screenWidthTwips() > 0.0f);
}

void TestGeometry::dockingMonitor_data() {
    QTest::addColumn<QList<Monitor>>("monitors");
    QTest::addColumn<int>("chosen");
    const auto at = [](int x, int y, int w, int h, bool primary = false) {
        return Monitor{QRect(x, y, w, h), QRect(x, y, w, h), primary};
    };
    QTest::newRow("one-screen") << QList<Monitor>{at(0, 0, 1920, 1080, true)} << 0;
    QTest::newRow("smaller-screen-right-of-the-primary")
        << QList<Monitor>{at(0, 0, 1920, 1080, true), at(1920, 0, 1280, 1024)} << 1;
    QTest::newRow("larger-screen-right-of-the-primary")
        << QList<Monitor>{at(0, 0, 1280, 1024, true), at(1280, 0, 1920, 1080)} << 1;
    QTest::newRow("primary-on-the-right")
        << QList<Monitor>{at(0, 0, 1920, 1080), at(1920, 0, 1280, 1024, true)} << 1;
    QTest::newRow("listed-right-to-left")
        << QList<Monitor>{at(1920, 0, 1280, 1024), at(0, 0, 1920, 1080, true)} << 0;
    // Stacked monitors end at the same right edge.
    QTest::newRow("stacked-primary-below-wins")
        << QList<Monitor>{at(0, 0, 1920, 1080), at(0, 1080, 1920, 1080, true)} << 1;
    QTest::newRow("stacked-without-the-primary-the-top-one")
        << QList<Monitor>{at(0, 0, 1280, 1024, true), at(1280, 1080, 1920, 1080),
                          at(1280, 0, 1920, 1080)}
        << 2;
    QTest::newRow("above-the-desktop-top-still-the-top-one")
        << QList<Monitor>{at(0, 0, 1920, 1080, true), at(1920, -200, 1280, 1024),
                          at(1920, 824, 1280, 1024)}
        << 1;
    QTest::newRow("none") << QList<Monitor>{} << -1;
}

void TestGeometry::dockingMonitor() {
    QFETCH(QList<Monitor>, monitors);
    QFETCH(int, chosen);
    QCOMPARE(ScreenMetrics::dockingMonitor(monitors), chosen);
}

void TestGeometry::freePart_data() {
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<std::optional<QRect>>("workArea");
    QTest::addColumn<QRect>("free");
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    QTest::newRow("no-work-area-published") << right << std::optional<QRect>() << right;
    // openbox, xfwm4 and kwin_x11: one rectangle across the desktop, below
    // a top bar.
    QTest::newRow("desktop-wide-area-takes-the-bar-off-each-monitor")
        << right << std::optional<QRect>(QRect(0, 32, 3200, 1048)) << QRect(1920, 32, 1280, 992);
    QTest::newRow("desktop-wide-area-with-a-panel-at-the-right-edge")
        << right << std::optional<QRect>(QRect(0, 0, 3160, 1080)) << QRect(1920, 0, 1240, 1024);
    // An area published for the primary monitor alone says nothing of the
    // other.
    QTest::newRow("primary-only-area-on-the-primary")
        << left << std::optional<QRect>(QRect(0, 32, 1920, 1048)) << QRect(0, 32, 1920, 1048);
    QTest::newRow("primary-only-area-leaves-the-other-whole")
        << right << std::optional<QRect>(QRect(0, 32, 1920, 1048)) << right;
}

void TestGeometry::freePart() {
    QFETCH(QRect, monitor);
    QFETCH(std::optional<QRect>, workArea);
    QFETCH(QRect, free);
    QCOMPARE(ScreenMetrics::freePart(monitor, workArea), free);
}

QTEST_MAIN(TestGeometry)
#include "tst_geometry.moc"
