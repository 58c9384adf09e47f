#include "windowarithmetic.h"

#include <QTest>

using WindowArithmetic::Factors;

Q_DECLARE_METATYPE(std::optional<float>)

namespace {
constexpr float Kept = -1.0f;

float orKept(std::optional<float> value) {
    return value ? *value : Kept;
}
} // namespace

class TestWindowArithmetic : public QObject {
    Q_OBJECT
private slots:
    void buttonAndStrip_data();
    void buttonAndStrip();
    void layoutFillsTheClientArea_data();
    void layoutFillsTheClientArea();
    void cover_data();
    void cover();
    void indicatorPosition_data();
    void indicatorPosition();
    void dockedPosition_data();
    void dockedPosition();
    void collapsedPosition_data();
    void collapsedPosition();
    void onAScreen_data();
    void onAScreen();
    void smallestWindow_data();
    void smallestWindow();
    void restoredSize_data();
    void restoredSize();
};

void TestWindowArithmetic::buttonAndStrip_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("buttonHeight");
    QTest::addColumn<float>("stripWidth");
    QTest::newRow("design-at-15") << 15.0f << 9375.0f << 8850.0f << 8460.0f << 9120.0f;
    QTest::newRow("design-at-12") << 12.0f << 9375.0f << 8850.0f << 8538.0f << 9144.0f;
    QTest::newRow("odd-twips-stay-unrounded")
        << 15.0f << 5000.5f << 4321.25f << 3931.25f << 4745.5f;
    QTest::newRow("height-of-26px-is-kept") << 15.0f << 9375.0f << 390.0f << Kept << 9120.0f;
    QTest::newRow("height-just-above-26px") << 15.0f << 9375.0f << 391.0f << 1.0f << 9120.0f;
    QTest::newRow("width-of-8px-plus-button-is-kept")
        << 12.0f << 231.0f << 8850.0f << 8538.0f << Kept;
    QTest::newRow("tiny-window-keeps-both") << 15.0f << 30.0f << 30.0f << Kept << Kept;
}

void TestWindowArithmetic::buttonAndStrip() {
    QFETCH(float, factor);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(float, buttonHeight);
    QFETCH(float, stripWidth);
    const auto r = WindowArithmetic::buttonAndStrip(width, height, 135.0f, {factor, factor});
    QCOMPARE(r.buttonLeft, 0.0f);
    QCOMPARE(r.buttonTop, 0.0f);
    QCOMPARE(orKept(r.buttonHeight), buttonHeight);
    QCOMPARE(r.stripLeft, 135.0f);
    QCOMPARE(r.stripTop, 0.0f);
    QCOMPARE(orKept(r.stripWidth), stripWidth);
    QCOMPARE(orKept(r.stripHeight), buttonHeight);
}

void TestWindowArithmetic::layoutFillsTheClientArea_data() {
    QTest::addColumn<float>("factor");
    // The frame's width and height in all, in pixels, and whether it is the
    // reference frame the layout was made for.
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<bool>("referenceFramed");
    QTest::newRow("reference-frame-8x26@15") << 15.0f << QSize(8, 26) << true;
    QTest::newRow("no-window-manager-0x0@15") << 15.0f << QSize(0, 0) << false;
    QTest::newRow("openbox-fluxbox-2x25@15") << 15.0f << QSize(2, 25) << false;
    QTest::newRow("mutter-metacity-0x35@15") << 15.0f << QSize(0, 35) << false;
    QTest::newRow("xfwm4-10x34@15") << 15.0f << QSize(10, 34) << false;
    QTest::newRow("kwin-0x41@15") << 15.0f << QSize(0, 41) << false;
    QTest::newRow("no-window-manager-0x0@12") << 12.0f << QSize(0, 0) << false;
    QTest::newRow("mutter-metacity-0x35@12") << 12.0f << QSize(0, 35) << false;
    QTest::newRow("kwin-0x41@12") << 12.0f << QSize(0, 41) << false;
}

void TestWindowArithmetic::layoutFillsTheClientArea() {
    QFETCH(float, factor);
    QFETCH(QSize, frame);
    QFETCH(bool, referenceFramed);
    const Factors f{factor, factor};
    // The design client area of 617 x 564 px, whatever frame is around it.
    const QSizeF client(617 * factor, 564 * factor);
    const QSizeF outer(client.width() + frame.width() * factor,
                       client.height() + frame.height() * factor);
    const QSizeF size = WindowArithmetic::layoutSize(outer, client, referenceFramed, f);
    const auto placed =
        WindowArithmetic::buttonAndStrip(float(size.width()), float(size.height()), 135.0f, f);
    // The button runs down the whole client area and the strip fills the
    // rest of it, neither cut off nor short.
    QCOMPARE(orKept(placed.buttonHeight), float(client.height()));
    QCOMPARE(orKept(placed.stripHeight), float(client.height()));
    QCOMPARE(placed.stripLeft + orKept(placed.stripWidth), float(client.width()));
    // A strip with a border of 2 px and a row of tabs 24 px high: the editor
    // covers what is inside, and the indicator stands at the same distance
    // from the client area's lower right corner on every frame.
    const QRectF inside(placed.stripLeft + 2 * factor, 26 * factor,
                        orKept(placed.stripWidth) - 4 * factor,
                        orKept(placed.stripHeight) - 28 * factor);
    const auto editor = WindowArithmetic::cover(inside);
    const QPointF at = WindowArithmetic::indicatorPosition(
        QRectF(editor.left, editor.top, orKept(editor.width), orKept(editor.height)), 14 * factor,
        14 * factor, f);
    QCOMPARE(QPointF(client.width() - at.x(), client.height() - at.y()) / factor,
             QPointF(2 + 21 + 14, 2 + 4 + 14));
}

void TestWindowArithmetic::cover_data() {
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::newRow("whole-client-area") << QRectF(165, 405, 9030, 7995) << 9030.0f << 7995.0f;
    QTest::newRow("empty-width-is-kept") << QRectF(165, 405, 0, 7995) << Kept << 7995.0f;
    QTest::newRow("negative-height-is-kept") << QRectF(165, 405, 9030, -15) << 9030.0f << Kept;
}

void TestWindowArithmetic::cover() {
    QFETCH(QRectF, area);
    QFETCH(float, width);
    QFETCH(float, height);
    const auto r = WindowArithmetic::cover(area);
    // It moves to the area's corner even when a size is kept.
    QCOMPARE(r.left, 165.0f);
    QCOMPARE(r.top, 405.0f);
    QCOMPARE(orKept(r.width), width);
    QCOMPARE(orKept(r.height), height);
}

void TestWindowArithmetic::indicatorPosition_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<QRectF>("editor");
    QTest::addColumn<QPointF>("at");
    QTest::newRow("clear-of-scroll-bar-at-15")
        << 15.0f << QRectF(165, 405, 9030, 7995) << QPointF(8670, 8130);
    QTest::newRow("clear-of-scroll-bar-at-12")
        << 12.0f << QRectF(165, 405, 9030, 7995) << QPointF(8733, 8142);
    // A narrow editor puts the indicators left of it all the same.
    QTest::newRow("narrow-editor-goes-negative")
        << 15.0f << QRectF(165, 405, 100, 100) << QPointF(-260, 235);
}

void TestWindowArithmetic::indicatorPosition() {
    QFETCH(float, factor);
    QFETCH(QRectF, editor);
    QFETCH(QPointF, at);
    QCOMPARE(WindowArithmetic::indicatorPosition(editor, 210.0f, 210.0f, {factor, factor}), at);
}

void TestWindowArithmetic::dockedPosition_data() {
    QTest::addColumn<QRectF>("workArea");
    QTest::addColumn<float>("width");
    QTest::addColumn<QPointF>("at");
    QTest::newRow("whole-screen-corner")
        << QRectF(0, 0, 28800, 16200) << 9375.0f << QPointF(19425, 0);
    QTest::newRow("below-a-top-bar")
        << QRectF(0, 480, 28800, 15720) << 9375.0f << QPointF(19425, 480);
    QTest::newRow("left-of-a-right-panel")
        << QRectF(0, 0, 28200, 16200) << 9375.0f << QPointF(18825, 0);
    QTest::newRow("top-bar-and-right-panel")
        << QRectF(0, 480, 28200, 15720) << 9375.0f << QPointF(18825, 480);
    QTest::newRow("wider-than-screen-goes-negative")
        << QRectF(0, 0, 19200, 12000) << 20000.0f << QPointF(-800, 0);
    QTest::newRow("odd-width-unrounded")
        << QRectF(0, 0, 19200, 12000) << 9375.5f << QPointF(9824.5, 0);
}

void TestWindowArithmetic::dockedPosition() {
    QFETCH(QRectF, workArea);
    QFETCH(float, width);
    QFETCH(QPointF, at);
    QCOMPARE(WindowArithmetic::dockedPosition(width, workArea), at);
}

void TestWindowArithmetic::collapsedPosition_data() {
    QTest::addColumn<Factors>("factors");
    QTest::addColumn<QRectF>("workArea");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("stripWidth");
    QTest::addColumn<QPointF>("at");
    // The strip as the layout sizes it: the button and 4 px stay on screen.
    QTest::newRow("button-and-4px-at-15") << Factors{15, 15} << QRectF(0, 0, 28800, 16200)
                                          << 9375.0f << 9120.0f << QPointF(28605, -480);
    QTest::newRow("button-and-4px-at-12") << Factors{12, 12} << QRectF(0, 0, 23040, 12960)
                                          << 9375.0f << 9144.0f << QPointF(22857, -384);
    QTest::newRow("same-sliver-for-a-wide-window") << Factors{15, 15} << QRectF(0, 0, 28800, 16200)
                                                   << 15000.0f << 14745.0f << QPointF(28605, -480);
    QTest::newRow("caption-hidden-behind-a-top-bar")
        << Factors{15, 15} << QRectF(0, 480, 28800, 15720) << 9375.0f << 9120.0f
        << QPointF(28605, 0);
    QTest::newRow("sliver-left-of-a-right-panel") << Factors{15, 15} << QRectF(0, 0, 28200, 16200)
                                                  << 9375.0f << 9120.0f << QPointF(28005, -480);
    // A strip the layout could not size keeps its width, and so the sliver
    // is wider.
    QTest::newRow("strip-width-as-it-stands") << Factors{15, 15} << QRectF(0, 0, 19200, 12000)
                                              << 200.0f << 3615.0f << QPointF(22675, -480);
}

void TestWindowArithmetic::collapsedPosition() {
    QFETCH(Factors, factors);
    QFETCH(QRectF, workArea);
    QFETCH(float, width);
    QFETCH(float, stripWidth);
    QFETCH(QPointF, at);
    QCOMPARE(WindowArithmetic::collapsedPosition(width, stripWidth, workArea, factors), at);
}

void TestWindowArithmetic::onAScreen_data() {
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<bool>("on");
    QTest::newRow("docked") << QRect(1280 - 625, 0, 625, 590) << true;
    QTest::newRow("sliver-of-one-pixel") << QRect(1279, -32, 625, 590) << true;
    QTest::newRow("just-past-the-right-edge") << QRect(1280, 0, 625, 590) << false;
    QTest::newRow("on-the-second-monitor") << QRect(2000, 100, 625, 590) << true;
    QTest::newRow("above-every-monitor") << QRect(100, -600, 625, 590) << false;
}

void TestWindowArithmetic::onAScreen() {
    QFETCH(QRect, outer);
    QFETCH(bool, on);
    const QList<QRect> monitors{QRect(0, 0, 1280, 800), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(WindowArithmetic::onAScreen(outer, monitors), on);
}

void TestWindowArithmetic::smallestWindow_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<QSizeF>("stripFrame");
    QTest::addColumn<QSizeF>("smallest");
    // Button 135 twips wide, indicator 210 x 210 twips.
    QTest::newRow("allowances-at-15") << 15.0f << QSizeF(60, 450) << QSizeF(840, 1110);
    QTest::newRow("allowances-at-12") << 12.0f << QSizeF(60, 450) << QSizeF(753, 1020);
    QTest::newRow("no-strip-frame") << 15.0f << QSizeF(0, 0) << QSizeF(780, 660);
}

void TestWindowArithmetic::smallestWindow() {
    QFETCH(float, factor);
    QFETCH(QSizeF, stripFrame);
    QFETCH(QSizeF, smallest);
    QCOMPARE(WindowArithmetic::smallestWindow(135.0f, stripFrame, QSizeF(210, 210),
                                              Factors{factor, factor}),
             smallest);
}

void TestWindowArithmetic::restoredSize_data() {
    QTest::addColumn<float>("stored");
    QTest::addColumn<float>("restored");
    // Between 840 and a work area 19200 twips across.
    QTest::newRow("in-range-kept") << 9375.0f << 9375.0f;
    QTest::newRow("smallest-kept") << 840.0f << 840.0f;
    QTest::newRow("work-area-kept") << 19200.0f << 19200.0f;
    QTest::newRow("zero-raised-to-smallest") << 0.0f << 840.0f;
    QTest::newRow("negative-raised-to-smallest") << -5.0f << 840.0f;
    QTest::newRow("too-small-raised") << 100.0f << 840.0f;
    QTest::newRow("beyond-16-bits-cut-to-work-area") << 99999999.0f << 19200.0f;
    QTest::newRow("1e30-cut-to-work-area") << 1e30f << 19200.0f;
}

void TestWindowArithmetic::restoredSize() {
    QFETCH(float, stored);
    QFETCH(float, restored);
    QCOMPARE(WindowArithmetic::restoredSize(stored, 840.0f, 19200.0f), restored);
    // A screen smaller than the smallest window still gets the smallest.
    QCOMPARE(WindowArithmetic::restoredSize(stored, 840.0f, 600.0f), 840.0f);
}

QTEST_APPLESS_MAIN(TestWindowArithmetic)
#include "tst_windowarithmetic.moc"
