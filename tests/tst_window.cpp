#include "formfixture.h"
#include "noteeditor.h"
#include "picturebox.h"
#include "tabstrip.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

struct Placement {
    QRectF command3, strip, text1, frame1;
    QPointF picture1, picture2;
    bool operator==(const Placement &) const = default;
};

QRectF rectOf(const TwipsGeometry &g) {
    return QRectF(g.left(), g.top(), g.width(), g.height());
}

Placement placementOf(Form1 &form) {
    return {rectOf(form.twips(form.Command3)),
            rectOf(form.twips(form.TabStrip1)),
            rectOf(form.twips(form.Text1)),
            rectOf(form.twips(form.Frame1)),
            QPointF(form.twips(form.Picture1).left(), form.twips(form.Picture1).top()),
            QPointF(form.twips(form.Picture2).left(), form.twips(form.Picture2).top())};
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void toggle_data();
    void toggle();
    void toggleAfterMoveOrResize();
    void backFromTheSliverTheKeysAreInTheNote_data();
    void backFromTheSliverTheKeysAreInTheNote();
    void lateAnswersLeaveTheSizeAsked_data();
    void lateAnswersLeaveTheSizeAsked();
    void collapseTooltipSaysWhatAClickDoes_data();
    void collapseTooltipSaysWhatAClickDoes();
    void refusedSlideTellsTheTruth();
    void withoutPlacingTheButtonSaysWhy();
    void screenChangePlacesWindowAgain_data();
    void screenChangePlacesWindowAgain();
    void docksOnTheMonitorAtTheRightEdge_data();
    void docksOnTheMonitorAtTheRightEdge();
    void layoutFillsAShownWindowsClientArea();
    void switchFaces_data();
    void switchFaces();
    void typedTextIsOnDiskBeforeSettingsShow();
    void noteListIsRebuiltOnEachVisit();
    void reselectingCurrentTabLosesNothing();
    void firstKeystrokeShowsUnsaved();
    void clickOnUnsavedSavesEverything();
    void clickOnSavedWritesNothing();
    void failedSaveIsNotShownAsSaved();
    void closeSavesAndAsksWhenSomethingFailed_data();
    void closeSavesAndAsksWhenSomethingFailed();
};

void TestWindow::layout_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    // Expected, in twips; -1 where a guarded step keeps the size of the first
    // run (from 9375 x 8850).
    QTest::addColumn<float>("buttonHeight");
    QTest::addColumn<float>("stripWidth");
    // The indicators' distance from the editor's right and bottom edges,
    // their own size included.
    QTest::addColumn<float>("indicatorRight");
    QTest::addColumn<float>("indicatorBelow");
    QTest::newRow("design@15") << 15.0f << 1.0f << 9375.0f << 8850.0f << 8460.0f << 9120.0f
                               << 525.0f << 270.0f;
    QTest::newRow("design@12") << 12.0f << 1.0f << 9375.0f << 8850.0f << 8538.0f << 9144.0f
                               << 462.0f << 258.0f;
    // Scaled by 1.25: Qt's pixel is 15 twips, the screen's pixel 12.
    QTest::newRow("design@15-scaled-1.25")
        << 15.0f << 1.25f << 9375.0f << 8850.0f << 8538.0f << 9144.0f << 462.0f << 258.0f;
    QTest::newRow("large@15") << 15.0f << 1.0f << 24000.0f << 16000.0f << 15610.0f << 23745.0f
                              << 525.0f << 270.0f;
    QTest::newRow("odd-twips@15") << 15.0f << 1.0f << 5000.5f << 4321.25f << 3931.25f << 4745.5f
                                  << 525.0f << 270.0f;
    QTest::newRow("height-of-26px-kept@15")
        << 15.0f << 1.0f << 9375.0f << 390.0f << 8460.0f << 9120.0f << 525.0f << 270.0f;
    QTest::newRow("height-of-26px-kept@12")
        << 12.0f << 1.0f << 9375.0f << 312.0f << 8538.0f << 9144.0f << 462.0f << 258.0f;
    QTest::newRow("width-of-8px-plus-button-kept@15")
        << 15.0f << 1.0f << 255.0f << 8850.0f << 8460.0f << 9120.0f << 525.0f << 270.0f;
    QTest::newRow("width-of-8px-plus-button-kept@12")
        << 12.0f << 1.0f << 231.0f << 8850.0f << 8538.0f << 9144.0f << 462.0f << 258.0f;
    QTest::newRow("no-room-for-client-area@15")
        << 15.0f << 1.0f << 9375.0f << 600.0f << 210.0f << 9120.0f << 525.0f << 270.0f;
    QTest::newRow("tiny@15") << 15.0f << 1.0f << 30.0f << 30.0f << 8460.0f << 9120.0f << 525.0f
                             << 270.0f;
}

void TestWindow::layout() {
    QFETCH(float, factor);
    QFETCH(float, ratio);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(float, buttonHeight);
    QFETCH(float, stripWidth);
    QFETCH(float, indicatorRight);
    QFETCH(float, indicatorBelow);
    FormFixture fx(factor);
    fx.metrics.setDevicePixelRatio(ratio);
    Form1 &form = *fx.make();
    // A first run from a normal size, so that guarded steps have something
    // to keep.
    form.setWindowWidth(9375.0f);
    form.setWindowHeight(8850.0f);

    form.setWindowWidth(width);
    form.setWindowHeight(height);
    const Placement after = placementOf(form);

    QCOMPARE(after.command3, QRectF(0, 0, 135, buttonHeight));
    QCOMPARE(after.strip, QRectF(135, 0, stripWidth, buttonHeight));

    // The editor and the panel cover the strip's client area, read after the
    // strip was placed.
    const QRect client = form.TabStrip1->clientRect();
    const QPointF corner(135.0f + float(client.x()) * factor, float(client.y()) * factor);
    QCOMPARE(after.text1.topLeft(), corner);
    QCOMPARE(after.frame1, after.text1);
    if (client.width() > 0 && client.height() > 0)
        QCOMPARE(after.text1.size(),
                 QSizeF(float(client.width()) * factor, float(client.height()) * factor));
    QCOMPARE(after.picture1,
             QPointF(after.text1.right() - indicatorRight, after.text1.bottom() - indicatorBelow));
    QCOMPARE(after.picture2, after.picture1);
    // The indicators keep their size; the window is not moved.
    QCOMPARE(form.twips(form.Picture1).width(), 210.0f);
    QCOMPARE(form.twips(form.Picture2).height(), 210.0f);

    form.setWindowWidth(width);
    QCOMPARE(placementOf(form), after);
}

void TestWindow::toggle_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QPointF>("collapsed");
    QTest::addColumn<QPointF>("docked");
    // A 1920 px screen. The new window is 617 x 564 px inside the reference
    // frame of 4 px at the sides: 9375 twips at 15, 781 px (9372) at 12.
    QTest::newRow("15-twips-per-pixel")
        << 15.0f << 1.0f << QRect() << QPointF(28605, -480) << QPointF(19425, 0);
    QTest::newRow("12-twips-per-pixel")
        << 12.0f << 1.0f << QRect() << QPointF(22857, -384) << QPointF(13668, 0);
    // Scaled by 1.25 the sliver and the 32 px above are screen pixels.
    QTest::newRow("scaled-1.25-keeps-screen-pixels")
        << 15.0f << 1.25f << QRect() << QPointF(28617, -384) << QPointF(19425, 0);
    QTest::newRow("below-a-top-bar")
        << 15.0f << 1.0f << QRect(0, 32, 1920, 1048) << QPointF(28605, 0) << QPointF(19425, 480);
    QTest::newRow("left-of-a-right-panel")
        << 15.0f << 1.0f << QRect(0, 0, 1880, 1080) << QPointF(28005, -480) << QPointF(18825, 0);
    QTest::newRow("top-bar-and-right-panel")
        << 15.0f << 1.0f << QRect(0, 32, 1880, 1048) << QPointF(28005, 0) << QPointF(18825, 480);
}

void TestWindow::toggle() {
    QFETCH(float, factor);
    QFETCH(float, ratio);
    QFETCH(QRect, workArea);
    QFETCH(QPointF, collapsed);
    QFETCH(QPointF, docked);
    FormFixture f(factor, 1920.0f);
    f.metrics.setDevicePixelRatio(ratio);
    f.metrics.setWorkArea(workArea);
    Form1 &form = f.start();
    // The first display runs the layout, which sizes the tab strip.
    form.setWindowWidth(form.windowWidth());
    QCOMPARE(QPointF(form.windowLeft(), form.windowTop()), docked);

    form.Command3_Click();
    QCOMPARE(form.Command3->text(), QStringLiteral("<"));
    QCOMPARE(form.notes().Collapsed, qint16(1));
    QCOMPARE(QPointF(form.windowLeft(), form.windowTop()), collapsed);

    form.Command3_Click();
    QCOMPARE(form.Command3->text(), QStringLiteral(">"));
    QCOMPARE(form.notes().Collapsed, qint16(0));
    QCOMPARE(QPointF(form.windowLeft(), form.windowTop()), docked);
}

void TestWindow::backFromTheSliverTheKeysAreInTheNote_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click-on-the-sliver") << "click";
    QTest::newRow("show-or-second-start") << "show";
    QTest::newRow("toggle-key") << "toggle";
}

void TestWindow::backFromTheSliverTheKeysAreInTheNote() {
    QFETCH(QString, how);
    FormFixture f(15.0f, 1920.0f);
    Form1 &form = f.start();
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Slid out with the mouse, which leaves the keys on the button.
    QTest::mouseClick(form.Command3, Qt::LeftButton);
    QCOMPARE(form.Command3->text(), QStringLiteral("<"));
    form.Command3->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(form.Command3->hasFocus());

    if (how == QLatin1String("click"))
        QTest::mouseClick(form.Command3, Qt::LeftButton);
    else if (how == QLatin1String("show"))
        form.comeForward();
    else
        form.toggle();

    QCOMPARE(form.Command3->text(), QStringLiteral(">"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.Text1));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&form));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hola"));
    QCOMPARE(form.Text1->text(), QStringLiteral("hola"));
}

void TestWindow::toggleAfterMoveOrResize() {
    FormFixture f(15.0f, 1280.0f);
    Form1 &form = f.start();
    form.Command3_Click();
    // Resized while collapsed: expanding docks for the new width.
    form.setWindowWidth(6000.0f);
    form.setWindowLeft(1234.0f);
    form.Command3_Click();
    QCOMPARE(form.windowLeft(), 1280 * 15.0f - 6000.0f);
    QCOMPARE(form.windowTop(), 0.0f);
    // The click goes by the dock state, not by whatever the caption says:
    // docked, it collapses, and the caption is drawn again from the state.
    form.Command3->setText(QStringLiteral("?"));
    form.Command3_Click();
    QCOMPARE(form.Command3->text(), QStringLiteral("<"));
    QCOMPARE(form.notes().Collapsed, qint16(1));
}

void TestWindow::lateAnswersLeaveTheSizeAsked_data() {
    QTest::addColumn<bool>("keptElsewhere");
    // Expected outer height, in twips.
    QTest::addColumn<float>("height");
    // 8000 twips are 533.3 px: taking over the pixels would make it drift.
    QTest::newRow("older-size-then-the-one-asked-for") << false << 8000.0f;
    QTest::newRow("size-the-desktop-keeps-is-taken-over") << true << 8520.0f;
}

void TestWindow::lateAnswersLeaveTheSizeAsked() {
    QFETCH(bool, keptElsewhere);
    QFETCH(float, height);
    FormFixture f(15.0f, 1920.0f);
    f.put(QStringLiteral("notes"), "\r\n");
    f.put(QStringLiteral("notes.ini"), " 9000  8000  0 \r\n");
    Form1 &form = f.start();
    QVERIFY(shown(form));
    QTRY_VERIFY(form.windowPlaced());
    form.setWindowHeight(8000.0f);
    const QSize asked = form.size();
    // A loaded window manager first answers with a size it is about to
    // change, then with the one asked for, or it keeps its own.
    form.resize(asked + QSize(0, 35));
    if (!keptElsewhere)
        form.resize(asked);
    QCOMPARE(form.windowHeight(), 8000.0f);
    QTRY_VERIFY_WITH_TIMEOUT(form.windowPlaced(), 3000);
    QCOMPARE(form.windowHeight(), height);
    QCOMPARE(form.windowWidth(), 9000.0f);
}

void TestWindow::collapseTooltipSaysWhatAClickDoes_data() {
    QTest::addColumn<QByteArray>("settings"); // notes.ini, or empty for none
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    const QString hide = QStringLiteral("Ocultar la ventana a la derecha");
    const QString show = QStringLiteral("Mostrar la ventana");
    QTest::newRow("docked-at-first-start") << QByteArray() << 0 << ">" << hide;
    QTest::newRow("collapsed-by-a-click") << QByteArray() << 1 << "<" << show;
    QTest::newRow("docked-again-by-a-click") << QByteArray() << 2 << ">" << hide;
    QTest::newRow("started-collapsed") << QByteArray(" 6000  4500  1 \r\n") << 0 << "<" << show;
    QTest::newRow("started-docked") << QByteArray(" 6000  4500  0 \r\n") << 0 << ">" << hide;
}

void TestWindow::collapseTooltipSaysWhatAClickDoes() {
    QFETCH(QByteArray, settings);
    QFETCH(int, clicks);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    FormFixture f;
    if (!settings.isEmpty()) {
        f.put(QStringLiteral("notes"), "\r\n");
        f.put(QStringLiteral("notes.ini"), settings);
    }
    Form1 &form = f.start();
    for (int i = 0; i < clicks; ++i)
        form.Command3_Click();
    QCOMPARE(form.Command3->text(), caption);
    QCOMPARE(form.Command3->toolTip(), tooltip);
    // A screen reader names the button for what it will do, too.
    QCOMPARE(form.Command3->accessibleName(), tooltip);
}

namespace {
// A desktop that keeps the window where it stands: every move is undone.
class KeepInPlace : public QObject {
public:
    KeepInPlace(QWidget *window, const QRect &place)
        : m_window(window)
        , m_place(place) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Move && m_window->geometry() != m_place)
            QTimer::singleShot(0, this, [this] { m_window->setGeometry(m_place); });
        return false;
    }

private:
    QWidget *m_window;
    QRect m_place;
};
} // namespace

void TestWindow::refusedSlideTellsTheTruth() {
    FormFixture f(15.0f, 1920.0f);
    Form1 &form = f.start();
    QVERIFY(shown(form));
    KeepInPlace desktop(&form, form.geometry());

    form.Command3_Click();
    QCOMPARE(form.Command3->text(), QStringLiteral("<"));
    // The window looks where it really stands, and owns up.
    QTRY_COMPARE_WITH_TIMEOUT(form.Command3->text(), QStringLiteral(">"), 5000);
    QCOMPARE(form.notes().Collapsed, qint16(0));
    QTRY_COMPARE(barText(form), Form1::SlideRefused);
    QVERIFY(f.messages.requests.isEmpty());

    // Told once: a second refusal is silent, and as honest.
    form.Command3_Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Command3->text(), QStringLiteral(">"), 5000);
    QCOMPARE(form.notes().Collapsed, qint16(0));
    QCoreApplication::processEvents();
    QCOMPARE(barText(form), Form1::SlideRefused);
    QVERIFY(f.messages.requests.isEmpty());
    QVERIFY(form.SaveAll());
    QVERIFY(f.get(QStringLiteral("notes.ini")).endsWith(" 0 \r\n"));
}

void TestWindow::withoutPlacingTheButtonSaysWhy() {
    FormFixture f;
    f.placeable = false;
    f.put(QStringLiteral("notes"), "x\r\n");
    f.put(QStringLiteral("notes.ini"), " 9375  8850  1 \r\n");
    Form1 &form = f.start();
    QVERIFY(!form.Command3->isEnabled());
    QCOMPARE(form.Command3->toolTip(), Form1::NoPlacing);
    QCOMPARE(form.Command3->accessibleName(), QStringLiteral("Ocultar la ventana a la derecha"));
    // Nothing pretends the window slid away.
    QCOMPARE(form.Command3->text(), QStringLiteral(">"));
    QCOMPARE(form.notes().Collapsed, qint16(0));
    // Still a note pad.
    QCOMPARE(form.Text1->text(), QStringLiteral("x"));
}

void TestWindow::screenChangePlacesWindowAgain_data() {
    QTest::addColumn<bool>("collapsed");
    QTest::newRow("docked-stays-docked") << false;
    QTest::newRow("collapsed-sliver-stays-on-screen") << true;
}

void TestWindow::screenChangePlacesWindowAgain() {
    QFETCH(bool, collapsed);
    FormFixture f(15.0f, 1920.0f);
    Form1 &form = f.start();
    form.setWindowWidth(form.windowWidth());
    if (collapsed)
        form.Command3_Click();
    // The monitor on the right is unplugged.
    f.metrics.setScreenWidthPixels(1280.0f);
    form.screenChanged();
    QCOMPARE(form.notes().Collapsed, qint16(collapsed ? 1 : 0));
    QCOMPARE(form.Command3->text(), collapsed ? QStringLiteral("<") : QStringLiteral(">"));
    if (collapsed) {
        QCOMPARE(form.windowLeft(), 1280 * 15.0f - 135.0f - 4 * 15.0f);
        QCOMPARE(form.windowTop(), -32 * 15.0f);
    } else {
        QCOMPARE(form.windowLeft(), 1280 * 15.0f - form.windowWidth());
        QCOMPARE(form.windowTop(), 0.0f);
    }
    // Nothing is written for it.
    QVERIFY(f.files().isEmpty());
}

void TestWindow::docksOnTheMonitorAtTheRightEdge_data() {
    QTest::addColumn<bool>("collapsed");
    QTest::newRow("docked") << false;
    QTest::newRow("collapsed") << true;
}

void TestWindow::docksOnTheMonitorAtTheRightEdge() {
    QFETCH(bool, collapsed);
    using Monitor = ScreenMetrics::Monitor;
    // A laptop, the primary, and a smaller screen right of it with a panel
    // along its top.
    const Monitor laptop{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), true};
    const Monitor beside{QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994), false};
    FormFixture f(15.0f, 1920.0f);
    f.metrics.setMonitors({laptop, beside});
    Form1 &form = f.start();
    form.setWindowWidth(form.windowWidth());
    QCOMPARE(QPointF(form.windowLeft(), form.windowTop()),
             QPointF(3200 * 15.0f - form.windowWidth(), 30 * 15.0f));
    if (collapsed) {
        form.Command3_Click();
        // The sliver at the desktop's right edge: nothing on the laptop.
        QCOMPARE(QPointF(form.windowLeft(), form.windowTop()),
                 QPointF(3200 * 15.0f - 135.0f - 4 * 15.0f, (30 - 32) * 15.0f));
    }

    // The screen beside is unplugged: the window goes to the laptop's
    // corner, in the same dock state, and nothing is written for it.
    f.metrics.setMonitors({laptop});
    form.screenChanged();
    QCOMPARE(form.notes().Collapsed, qint16(collapsed ? 1 : 0));
    if (collapsed)
        QCOMPARE(QPointF(form.windowLeft(), form.windowTop()),
                 QPointF(1920 * 15.0f - 135.0f - 4 * 15.0f, -32 * 15.0f));
    else
        QCOMPARE(QPointF(form.windowLeft(), form.windowTop()),
                 QPointF(1920 * 15.0f - form.windowWidth(), 0.0f));
    QVERIFY(f.files().isEmpty());

    // Plugged in again, it docks beside once more.
    f.metrics.setMonitors({laptop, beside});
    form.screenChanged();
    QCOMPARE(form.windowLeft(),
             collapsed ? 3200 * 15.0f - 135.0f - 4 * 15.0f : 3200 * 15.0f - form.windowWidth());
}

void TestWindow::layoutFillsAShownWindowsClientArea() {
    // Qt's offscreen platform draws a frame of 2 px all round, not the
    // reference frame of 4 and 22 px: the strip fills the client area all the
    // same, beside the button that runs down its whole height.
    FormFixture f(15.0f, 1920.0f);
    Form1 &form = f.start();
    QVERIFY(shown(form));
    QTRY_VERIFY(form.windowPlaced());
    const QSize client = form.size();
    QCOMPARE(form.Command3->geometry(), QRect(0, 0, 9, client.height()));
    QCOMPARE(form.TabStrip1->geometry(), QRect(9, 0, client.width() - 9, client.height()));
    // The indicator 21 px left of the editor's right edge and 4 px above its
    // bottom, the editor inside the strip.
    QVERIFY(form.TabStrip1->geometry().contains(form.Text1->geometry()));
    QCOMPARE(form.Picture2->geometry().bottomRight() + QPoint(1 + 21, 1 + 4),
             form.Text1->geometry().bottomRight() + QPoint(1, 1));
}

void TestWindow::switchFaces_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("settings");
    QTest::newRow("settings-tab") << 2 << true;
    QTest::newRow("home-note") << 1 << false;
    QTest::newRow("user-note") << 3 << false;
}

void TestWindow::switchFaces() {
    QFETCH(int, tab);
    QFETCH(bool, settings);
    FormFixture f;
    f.put(QStringLiteral("nota.txt"), "de usuario\r\n");
    Form1 &form = f.start();
    if (tab == 1)
        userSelects(form, 2);
    userSelects(form, tab);
    QCOMPARE(form.notes().CurrentTab, qint16(tab));
    QCOMPARE(form.Text1->isEnabled(), !settings);
    QCOMPARE(form.Frame1->isHidden(), !settings);
    for (QWidget *w :
         std::initializer_list<QWidget *>{form.Text2, form.Command1, form.Combo1, form.Command2})
        QCOMPARE(w->isEnabled(), settings);
    QVERIFY(form.Picture1->isHidden());
    QCOMPARE(form.Picture2->isHidden(), settings);
    QCOMPARE(form.Text1->text(), tab == 3 ? QStringLiteral("de usuario") : QString());
}

void TestWindow::typedTextIsOnDiskBeforeSettingsShow() {
    FormFixture f;
    Form1 &form = f.start();
    form.Text1->setFocus();
    QTest::keyClicks(form.Text1, QStringLiteral("hola"));
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("<missing>"));
    // The user sees the panel only once the switch has returned, and by then
    // the file is written.
    userSelects(form, 2);
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("hola\r\n"));
    QCOMPARE(form.noteText(1), QStringLiteral("hola"));
    QCOMPARE(form.Text1->text(), QString());
    QVERIFY(form.Picture1->isHidden() && form.Picture2->isHidden());
    QVERIFY(f.files().contains(QStringLiteral("notes.ini")));
}

void TestWindow::noteListIsRebuiltOnEachVisit() {
    FormFixture f;
    Form1 &form = f.start();
    userSelects(form, 2);
    QCOMPARE(form.Combo1->count(), 0);
    for (const QString &name : {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}) {
        form.session().addNote(name);
    }
    userSelects(form, 1);
    userSelects(form, 2);
    QStringList list;
    for (int i = 0; i < form.Combo1->count(); ++i)
        list.append(form.Combo1->itemText(i));
    QCOMPARE(list, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(form.Combo1->currentText(), QString());
}

void TestWindow::reselectingCurrentTabLosesNothing() {
    FormFixture f;
    Form1 &form = f.start();
    QTest::keyClicks(form.Text1, QStringLiteral("sigo aqui"));
    userSelects(form, 1);
    QCOMPARE(form.Text1->text(), QStringLiteral("sigo aqui"));
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("sigo aqui\r\n"));
    QVERIFY(form.Picture1->isHidden());
    QVERIFY(!form.Picture2->isHidden());
}

void TestWindow::firstKeystrokeShowsUnsaved() {
    FormFixture f;
    f.put(QStringLiteral("notes"), "x\r\n");
    f.put(QStringLiteral("notes.ini"), " 9375  8850  0 \r\n");
    Form1 &form = f.start();
    QVERIFY(form.Picture1->isHidden());
    QTest::keyClick(form.Text1, Qt::Key_A);
    QVERIFY(!form.Picture1->isHidden());
    QVERIFY(form.Picture2->isHidden());
}

void TestWindow::clickOnUnsavedSavesEverything() {
    FormFixture f;
    f.put(QStringLiteral("nota.txt"), "n\r\n");
    Form1 &form = f.start();
    QVERIFY(shown(form));
    QTest::keyClicks(form.Text1, QStringLiteral("inicio"));
    QTest::mouseClick(form.Picture1, Qt::LeftButton);
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("inicio\r\n"));
    QCOMPARE(f.get(QStringLiteral("nota.txt")), QByteArray("n\r\n"));
    QVERIFY(f.files().contains(QStringLiteral("notes.ini")));
    QVERIFY(form.Picture1->isHidden());
    QVERIFY(!form.Picture2->isHidden());
}

void TestWindow::clickOnSavedWritesNothing() {
    FormFixture f;
    Form1 &form = f.start();
    QVERIFY(shown(form));
    form.Picture1->hide();
    form.Picture2->show();
    QTest::mouseClick(form.Picture2, Qt::LeftButton);
    QVERIFY(f.files().isEmpty());
    QVERIFY(form.Picture1->isHidden());
}

void TestWindow::failedSaveIsNotShownAsSaved() {
    FormFixture f;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("rota.txt")));
    Form1 &form = f.start();
    form.session().addNote(QStringLiteral("rota"));
    QTest::keyClicks(form.Text1, QStringLiteral("x"));
    form.Picture1_Click();
    QVERIFY(!form.Picture1->isHidden());
    QVERIFY(form.Picture2->isHidden());
    // The file layer says what is wrong, and the window says it in Spanish.
    QVERIFY2(form.Picture1->toolTip().contains(QStringLiteral("/rota.txt es una carpeta.")),
             qPrintable(form.Picture1->toolTip()));
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("x\r\n"));
    userSelects(form, 1);
    QVERIFY(!form.Picture1->isHidden());
}

void TestWindow::closeSavesAndAsksWhenSomethingFailed_data() {
    QTest::addColumn<bool>("failing");
    QTest::addColumn<MessageBoxes::Answer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("all-saved-closes-without-asking") << false << MessageBoxes::Answer::No << true;
    QTest::newRow("failed-and-keep-open") << true << MessageBoxes::Answer::No << false;
    QTest::newRow("failed-and-close-anyway") << true << MessageBoxes::Answer::Yes << true;
}

void TestWindow::closeSavesAndAsksWhenSomethingFailed() {
    QFETCH(bool, failing);
    QFETCH(MessageBoxes::Answer, answer);
    QFETCH(bool, closes);
    FormFixture f;
    if (failing)
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("rota.txt")));
    Form1 &form = f.start();
    if (failing) {
        form.session().addNote(QStringLiteral("rota"));
    }
    QVERIFY(shown(form));
    QTest::keyClicks(form.Text1, QStringLiteral("antes de cerrar"));
    f.messages.answers = {answer};
    QSignalSpy closed(&form, &Form1::closed);
    QCOMPARE(form.close(), closes);
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(f.messages.requests.size(), failing ? 1 : 0);
    if (failing) {
        QCOMPARE(f.messages.requests[0].defaultButton, MessageBoxes::Answer::No);
        QCOMPARE(f.messages.requests[0].icon, MessageBoxes::Icon::Exclamation);
    }
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("antes de cerrar\r\n"));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
