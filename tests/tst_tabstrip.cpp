#include "tabstrip.h"
#include "tabstripaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

namespace {

// Assistive events seen while a test runs, as (event type, child index). Only recorded
// where the platform has accessibility switched on; the offscreen platform never does.
QList<QPair<int, int>> s_events;
QAccessible::UpdateHandler s_previousHandler = nullptr;

void recordEvent(QAccessibleEvent *event) {
    s_events.append({event->type(), event->child()});
}

// Tabs "Nota 1" to "Nota n" with keys "k1" to "kn", all showing image 2.
void fill(TabStrip &strip, int tabs, int selected = 1) {
    for (int i = 1; i <= tabs; ++i) {
        strip.add(i, QStringLiteral("k%1").arg(i), QStringLiteral("Nota %1").arg(i), 2);
    }
    if (selected > 0) {
        strip.select(selected);
    }
}

bool showStrip(TabStrip &strip, QSize size = QSize(400, 200)) {
    strip.resize(size);
    strip.show();
    return QTest::qWaitForWindowExposed(&strip);
}

QStringList captions(const TabStrip &strip) {
    QStringList all;
    for (int i = 1; i <= strip.count(); ++i) {
        all.append(strip.caption(i));
    }
    return all;
}

QToolButton *arrow(const TabStrip &strip, Qt::ArrowType type) {
    const auto buttons = strip.findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->arrowType() == type) {
            return button;
        }
    }
    return nullptr;
}

// A shown, active window with a line edit that has the focus, and after it in the focus
// chain a strip of three tabs, the first selected. Returns nullptr if the window never
// became active.
TabStrip *stripAfterEditor(QWidget &window) {
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(0, 0, 400, 30);
    auto *strip = new TabStrip(&window);
    strip->setGeometry(0, 30, 400, 170);
    fill(*strip, 3, 1);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        return nullptr;
    }
    edit->setFocus();
    return edit->hasFocus() ? strip : nullptr;
}

QAccessibleInterface *accessibleTab(TabStrip &strip, int index) {
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&strip);
    return list ? list->child(index - 1) : nullptr;
}

} // namespace

class TestTabStrip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void addPutsTabAtIndex();
    void appendMatchesAddingOneByOne_data();
    void appendMatchesAddingOneByOne();
    void tabsLookAsTheirStateNowIs_data();
    void tabsLookAsTheirStateNowIs();
    void keysFollowTheirTabs_data();
    void keysFollowTheirTabs();
    void programChangesRaiseNoClick_data();
    void programChangesRaiseNoClick();
    void refusesOutOfRange_data();
    void refusesOutOfRange();
    void mousePress_data();
    void mousePress();
    void doubleClickRaisesOneClickPerPress();
    void keyboard_data();
    void keyboard();
    void unreachableStripRaisesNoClick_data();
    void unreachableStripRaisesNoClick();
    void wheelScrollsWithoutSelecting_data();
    void wheelScrollsWithoutSelecting();
    void arrowsScrollOverflowingRow();
    void selectScrollsTabIntoView_data();
    void selectScrollsTabIntoView();
    void clientRect_data();
    void clientRect();
    void clientRectMatchesTabWidgetPage();
    void imageNumbers_data();
    void imageNumbers();
    void captionsKeptVerbatim_data();
    void captionsKeptVerbatim();
    void focusDrawnOnCurrentTabOnly();
    void partialRepaintMatchesWholePaint_data();
    void partialRepaintMatchesWholePaint();
    void paneUnderACoverIsLeftToIt();
    void accessibleTree();
    void accessibleFocus();
    void accessiblePressActsAsClick_data();
    void accessiblePressActsAsClick();
    void accessibleInterfacesFollowTabs_data();
    void accessibleInterfacesFollowTabs();
    void accessibleEvents_data();
    void accessibleEvents();
};

void TestTabStrip::initTestCase() {
    installTabStripAccessibility();
    s_previousHandler = QAccessible::installUpdateHandler(recordEvent);
    // Under X11 with an accessibility bus, the bridge switches on shortly after start-up.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000)) {
            qInfo("accessibility stays off: its events are not checked");
        }
    }
}

void TestTabStrip::cleanupTestCase() {
    QAccessible::installUpdateHandler(s_previousHandler);
}

void TestTabStrip::init() {
    s_events.clear();
}

void TestTabStrip::addPutsTabAtIndex() {
    TabStrip strip;
    QVERIFY(strip.add(1, QStringLiteral("kinicio"), QStringLiteral("Inicio"), 2));
    QVERIFY(strip.add(2, QStringLiteral("kconfig"), QStringLiteral("Ajustes"), 3));
    QVERIFY(strip.add(2, QString(), QStringLiteral("Medio"), 1));
    QVERIFY(strip.add(4, QString(), QStringLiteral("Final"), 0));

    QCOMPARE(captions(strip), QStringList({"Inicio", "Medio", "Ajustes", "Final"}));
    QCOMPARE(strip.key(1), QStringLiteral("kinicio"));
    QCOMPARE(strip.key(2), QString());
    QCOMPARE(strip.key(3), QStringLiteral("kconfig"));
    QCOMPARE(strip.image(2), 1);
    QCOMPARE(strip.image(3), 3);
    QCOMPARE(strip.image(4), 0);
}

void TestTabStrip::appendMatchesAddingOneByOne_data() {
    QTest::addColumn<int>("first"); // tabs there before, added one by one
    QTest::newRow("into-an-empty-strip") << 0;
    QTest::newRow("after-the-fixed-tabs") << 2;
}

void TestTabStrip::appendMatchesAddingOneByOne() {
    QFETCH(int, first);
    // Enough to overflow the row, a caption cut short and one with an ampersand.
    QStringList names;
    for (int i = 1; i <= 40; ++i)
        names.append(QStringLiteral("Nota %1").arg(i));
    names.append(QString(200, QLatin1Char('m')));
    names.append(QStringLiteral("Pan & vino"));
    TabStrip added;
    TabStrip appended;
    for (TabStrip *strip : {&added, &appended}) {
        for (int i = 1; i <= first; ++i)
            strip->add(i, QStringLiteral("k%1").arg(i), QStringLiteral("Fija %1").arg(i), 3);
    }
    for (const QString &name : names)
        added.add(added.count() + 1, QString(), name, 2);
    QSignalSpy clicks(&appended, &TabStrip::clicked);
    appended.append(names, 2);
    QCOMPARE(clicks.count(), 0);
    for (TabStrip *strip : {&added, &appended})
        QVERIFY(showStrip(*strip));

    QCOMPARE(captions(appended), captions(added));
    QCOMPARE(appended.selectedIndex(), added.selectedIndex());
    for (int i = 1; i <= added.count(); ++i) {
        QCOMPARE(appended.tabRect(i), added.tabRect(i));
        QCOMPARE(appended.image(i), added.image(i));
        QCOMPARE(appended.key(i), added.key(i));
    }
    QCOMPARE(appended.grab().toImage(), added.grab().toImage());
    // Scrolled to the far end, the last tabs are where they would be too.
    QVERIFY(added.select(added.count()));
    QVERIFY(appended.select(appended.count()));
    QCOMPARE(appended.grab().toImage(), added.grab().toImage());
}

void TestTabStrip::tabsLookAsTheirStateNowIs_data() {
    // What is done to a strip after it was first painted; the strip then must look as one
    // made in that state and painted once, whatever it kept of its earlier paints.
    QTest::addColumn<QString>("change");
    QTest::newRow("another-tab-selected") << "select";
    QTest::newRow("the-strip-takes-the-focus") << "focus";
    QTest::newRow("another-palette") << "palette";
    QTest::newRow("disabled") << "disable";
    QTest::newRow("a-tab-added-after-the-last") << "add";
}

void TestTabStrip::tabsLookAsTheirStateNowIs() {
    QFETCH(QString, change);
    auto apply = [&](TabStrip &strip) {
        if (change == QLatin1String("select")) {
            QVERIFY(strip.select(3));
        } else if (change == QLatin1String("focus")) {
            strip.setFocus();
        } else if (change == QLatin1String("palette")) {
            QPalette palette = strip.palette();
            palette.setColor(QPalette::Button, QColor(200, 120, 40));
            palette.setColor(QPalette::Window, QColor(90, 160, 220));
            strip.setPalette(palette);
        } else if (change == QLatin1String("disable")) {
            strip.setEnabled(false);
        } else {
            strip.add(strip.count() + 1, QString(), QStringLiteral("Nueva"), 2);
        }
    };
    auto fill = [](TabStrip &strip) {
        strip.add(1, QStringLiteral("kinicio"), QStringLiteral("Inicio"), 2);
        strip.add(2, QStringLiteral("kconfig"), QStringLiteral("Ajustes"), 3);
        strip.append({QStringLiteral("Una"), QStringLiteral("Dos")}, 2);
    };
    TabStrip went;
    fill(went);
    QVERIFY(showStrip(went));
    (void)went.grab();
    apply(went);
    if (change == QLatin1String("focus"))
        QTRY_VERIFY(went.hasFocus());

    // Painted first in that state.
    TabStrip made;
    fill(made);
    apply(made);
    QVERIFY(showStrip(made));
    if (change == QLatin1String("focus"))
        QTRY_VERIFY(made.hasFocus());
    QCOMPARE(went.grab().toImage(), made.grab().toImage());
}

void TestTabStrip::keysFollowTheirTabs_data() {
    // Tabs "A" (key "ka"), "B" (no key), "C" (key "kc"); then one change; then the key
    // of every tab, in tab order.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("insert-before-moves-keys-up") << "insert-1" << QStringList({"", "ka", "", "kc"});
    QTest::newRow("insert-between-keeps-first") << "insert-2" << QStringList({"ka", "", "", "kc"});
    QTest::newRow("insert-keyed-at-end") << "insert-keyed-4" << QStringList({"ka", "", "kc", "kd"});
    QTest::newRow("remove-before-moves-keys-down") << "remove-2" << QStringList({"ka", "kc"});
    QTest::newRow("removed-tab-takes-its-key") << "remove-1" << QStringList({"", "kc"});
    QTest::newRow("clear-drops-every-key") << "clear" << QStringList();
}

void TestTabStrip::keysFollowTheirTabs() {
    QFETCH(QString, change);
    QFETCH(QStringList, keys);
    TabStrip strip;
    strip.add(1, QStringLiteral("ka"), QStringLiteral("A"), 2);
    strip.add(2, QString(), QStringLiteral("B"), 2);
    strip.add(3, QStringLiteral("kc"), QStringLiteral("C"), 2);
    if (change == QLatin1String("insert-1"))
        strip.add(1, QString(), QStringLiteral("N"), 2);
    else if (change == QLatin1String("insert-2"))
        strip.add(2, QString(), QStringLiteral("N"), 2);
    else if (change == QLatin1String("insert-keyed-4"))
        strip.add(4, QStringLiteral("kd"), QStringLiteral("D"), 2);
    else if (change == QLatin1String("remove-2"))
        strip.remove(2);
    else if (change == QLatin1String("remove-1"))
        strip.remove(1);
    else if (change == QLatin1String("clear"))
        strip.clear();
    QStringList actual;
    for (int i = 1; i <= strip.count(); ++i)
        actual.append(strip.key(i));
    QCOMPARE(actual, keys);
    QCOMPARE(strip.key(strip.count() + 1), QString());
}

void TestTabStrip::programChangesRaiseNoClick_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expectedSelected");
    QTest::addColumn<QString>("expectedCaption");

    QTest::newRow("first-add-selects-it") << 0 << 0 << "add" << 1 << 1 << "Nueva";
    QTest::newRow("append-keeps-selection") << 3 << 2 << "add" << 4 << 2 << "Nota 2";
    QTest::newRow("insert-before-selected-keeps-tab") << 3 << 2 << "add" << 1 << 3 << "Nota 2";
    QTest::newRow("insert-at-selected-keeps-tab") << 3 << 2 << "add" << 2 << 3 << "Nota 2";
    QTest::newRow("insert-after-selected-keeps-index") << 3 << 2 << "add" << 3 << 2 << "Nota 2";
    QTest::newRow("remove-before-selected-keeps-tab") << 3 << 3 << "remove" << 1 << 2 << "Nota 3";
    QTest::newRow("remove-after-selected-keeps-index") << 3 << 1 << "remove" << 3 << 1 << "Nota 1";
    QTest::newRow("remove-selected-keeps-index") << 4 << 2 << "remove" << 2 << 2 << "Nota 3";
    QTest::newRow("remove-selected-last-selects-new-last")
        << 3 << 3 << "remove" << 3 << 2 << "Nota 2";
    QTest::newRow("remove-only-tab-leaves-none") << 1 << 1 << "remove" << 1 << 0 << "";
    QTest::newRow("clear-leaves-none") << 3 << 2 << "clear" << 0 << 0 << "";
    QTest::newRow("add-after-clear-selects-it") << 3 << 2 << "clear-add" << 1 << 1 << "Nueva";
    QTest::newRow("select-other-tab") << 3 << 1 << "select" << 3 << 3 << "Nota 3";
    QTest::newRow("select-selected-tab") << 3 << 2 << "select" << 2 << 2 << "Nota 2";
}

void TestTabStrip::programChangesRaiseNoClick() {
    QFETCH(int, tabs);
    QFETCH(int, selected);
    QFETCH(QString, change);
    QFETCH(int, index);
    QFETCH(int, expectedSelected);
    QFETCH(QString, expectedCaption);

    TabStrip strip;
    fill(strip, tabs, selected);
    QVERIFY(showStrip(strip));
    QSignalSpy clicks(&strip, &TabStrip::clicked);

    if (change == QLatin1String("add")) {
        QVERIFY(strip.add(index, QString(), QStringLiteral("Nueva"), 2));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(strip.remove(index));
    } else if (change == QLatin1String("clear")) {
        strip.clear();
        QCOMPARE(strip.count(), 0);
    } else if (change == QLatin1String("clear-add")) {
        strip.clear();
        QVERIFY(strip.add(index, QString(), QStringLiteral("Nueva"), 2));
    } else {
        QVERIFY(strip.select(index));
    }

    QCOMPARE(strip.selectedIndex(), expectedSelected);
    QCOMPARE(strip.caption(strip.selectedIndex()), expectedCaption);
    QCOMPARE(clicks.count(), 0);
}

void TestTabStrip::refusesOutOfRange_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("index");

    QTest::newRow("add-at-zero") << 3 << "add" << 0;
    QTest::newRow("add-negative") << 3 << "add" << -1;
    QTest::newRow("add-two-past-end") << 3 << "add" << 5;
    QTest::newRow("add-into-empty-past-one") << 0 << "add" << 2;
    QTest::newRow("remove-zero") << 3 << "remove" << 0;
    QTest::newRow("remove-past-end") << 3 << "remove" << 4;
    QTest::newRow("remove-from-empty") << 0 << "remove" << 1;
    QTest::newRow("select-zero") << 3 << "select" << 0;
    QTest::newRow("select-past-end") << 3 << "select" << 4;
    QTest::newRow("select-in-empty") << 0 << "select" << 1;
}

void TestTabStrip::refusesOutOfRange() {
    QFETCH(int, tabs);
    QFETCH(QString, change);
    QFETCH(int, index);

    TabStrip strip;
    fill(strip, tabs, tabs > 0 ? 2 : 0);
    const QStringList before = captions(strip);
    const int selectedBefore = strip.selectedIndex();
    QSignalSpy clicks(&strip, &TabStrip::clicked);

    bool accepted = true;
    if (change == QLatin1String("add")) {
        accepted = strip.add(index, QString(), QStringLiteral("Nueva"), 2);
    } else if (change == QLatin1String("remove")) {
        accepted = strip.remove(index);
    } else {
        accepted = strip.select(index);
    }

    QVERIFY(!accepted);
    QCOMPARE(captions(strip), before);
    QCOMPARE(strip.selectedIndex(), selectedBefore);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(strip.caption(index), QString());
    QCOMPARE(strip.key(index), QString());
    QCOMPARE(strip.image(index), 0);
    QVERIFY(strip.tabRect(index).isNull());
}

void TestTabStrip::mousePress_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("target"); // 0 presses the pane below the tabs
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<int>>("clicks"); // selectedIndex() as seen by each clicked()

    QTest::newRow("press-other-tab-selects-it") << 1 << 3 << int(Qt::LeftButton) << QList<int>{3};
    QTest::newRow("press-selected-tab-still-clicks")
        << 2 << 2 << int(Qt::LeftButton) << QList<int>{2};
    QTest::newRow("right-button-selects-nothing") << 1 << 3 << int(Qt::RightButton) << QList<int>{};
    QTest::newRow("press-on-pane-selects-nothing") << 1 << 0 << int(Qt::LeftButton) << QList<int>{};
}

void TestTabStrip::mousePress() {
    QFETCH(int, selected);
    QFETCH(int, target);
    QFETCH(int, button);
    QFETCH(QList<int>, clicks);

    TabStrip strip;
    fill(strip, 4, selected);
    QVERIFY(showStrip(strip));
    QList<int> seen;
    connect(&strip, &TabStrip::clicked, &strip, [&] { seen.append(strip.selectedIndex()); });

    const QPoint pos = target > 0 ? strip.tabRect(target).center() : strip.clientRect().center();
    QTest::mouseClick(&strip, Qt::MouseButton(button), Qt::NoModifier, pos);

    QCOMPARE(seen, clicks);
    QCOMPARE(strip.selectedIndex(), clicks.isEmpty() ? selected : clicks.last());
}

void TestTabStrip::doubleClickRaisesOneClickPerPress() {
    TabStrip strip;
    fill(strip, 3, 1);
    QVERIFY(showStrip(strip));
    QSignalSpy clicks(&strip, &TabStrip::clicked);
    const QPoint pos = strip.tabRect(2).center();

    // The order in which Qt delivers a real double click: the second press, then the
    // double click event.
    QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(&strip, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(&strip, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(&strip, Qt::LeftButton, Qt::NoModifier, pos);

    QCOMPARE(clicks.count(), 2);
    QCOMPARE(strip.selectedIndex(), 2);
}

void TestTabStrip::keyboard_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QList<int>>("clicks");

    const int none = Qt::NoModifier;
    QTest::newRow("right-moves-to-next") << 2 << int(Qt::Key_Right) << none << QList<int>{3};
    QTest::newRow("left-moves-to-previous") << 2 << int(Qt::Key_Left) << none << QList<int>{1};
    QTest::newRow("home-goes-to-first") << 4 << int(Qt::Key_Home) << none << QList<int>{1};
    QTest::newRow("end-goes-to-last") << 2 << int(Qt::Key_End) << none << QList<int>{5};
    QTest::newRow("left-at-first-stays") << 1 << int(Qt::Key_Left) << none << QList<int>{};
    QTest::newRow("right-at-last-stays") << 5 << int(Qt::Key_Right) << none << QList<int>{};
    QTest::newRow("home-at-first-stays") << 1 << int(Qt::Key_Home) << none << QList<int>{};
    QTest::newRow("end-at-last-stays") << 5 << int(Qt::Key_End) << none << QList<int>{};
    QTest::newRow("keypad-arrow-moves")
        << 2 << int(Qt::Key_Right) << int(Qt::KeypadModifier) << QList<int>{3};
    QTest::newRow("ctrl-arrow-left-to-window")
        << 2 << int(Qt::Key_Right) << int(Qt::ControlModifier) << QList<int>{};
    QTest::newRow("other-keys-ignored") << 2 << int(Qt::Key_Down) << none << QList<int>{};
}

void TestTabStrip::keyboard() {
    QFETCH(int, selected);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QList<int>, clicks);

    TabStrip strip;
    fill(strip, 5, selected);
    QVERIFY(showStrip(strip));
    strip.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&strip));
    strip.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(strip.hasFocus());
    QList<int> seen;
    connect(&strip, &TabStrip::clicked, &strip, [&] { seen.append(strip.selectedIndex()); });

    QTest::keyClick(&strip, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(seen, clicks);
    QCOMPARE(strip.selectedIndex(), clicks.isEmpty() ? selected : clicks.last());
}

void TestTabStrip::unreachableStripRaisesNoClick_data() {
    QTest::addColumn<bool>("hidden"); // otherwise disabled
    QTest::addColumn<QString>("input");

    QTest::newRow("hidden-mouse") << true << "mouse";
    QTest::newRow("hidden-key") << true << "key";
    QTest::newRow("hidden-press-action") << true << "press-action";
    QTest::newRow("disabled-press-action") << false << "press-action";
}

void TestTabStrip::unreachableStripRaisesNoClick() {
    QFETCH(bool, hidden);
    QFETCH(QString, input);

    TabStrip strip;
    fill(strip, 3, 1);
    QVERIFY(showStrip(strip));
    const QPoint pos = strip.tabRect(2).center();
    if (hidden) {
        strip.hide();
    } else {
        strip.setEnabled(false);
    }
    QSignalSpy clicks(&strip, &TabStrip::clicked);

    if (input == QLatin1String("mouse")) {
        QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, pos);
    } else if (input == QLatin1String("key")) {
        QTest::keyClick(&strip, Qt::Key_Right);
    } else {
        QAccessibleInterface *tab = accessibleTab(strip, 2);
        QVERIFY(tab && tab->actionInterface());
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    QCOMPARE(clicks.count(), 0);
    QCOMPARE(strip.selectedIndex(), 1);
}

void TestTabStrip::wheelScrollsWithoutSelecting_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("direction"); // sign of the first tab's move
    QTest::addColumn<bool>("accepted");

    QTest::newRow("wheel-down-scrolls-on") << 60 << QPoint(0, -120) << -1 << true;
    QTest::newRow("wheel-left-scrolls-on") << 60 << QPoint(-120, 0) << -1 << true;
    QTest::newRow("wheel-up-at-start-passes-on") << 60 << QPoint(0, 120) << 0 << false;
    QTest::newRow("half-notch-waits") << 60 << QPoint(0, -60) << 0 << false;
    QTest::newRow("fitting-row-passes-on") << 3 << QPoint(0, -120) << 0 << false;
}

void TestTabStrip::wheelScrollsWithoutSelecting() {
    QFETCH(int, tabs);
    QFETCH(QPoint, angle);
    QFETCH(int, direction);
    QFETCH(bool, accepted);

    TabStrip strip;
    fill(strip, tabs, 1);
    QVERIFY(showStrip(strip, QSize(300, 120)));
    QSignalSpy clicks(&strip, &TabStrip::clicked);
    const int before = strip.tabRect(1).left();
    const QPointF pos = strip.tabRect(1).center();

    QWheelEvent wheel(pos, strip.mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&strip, &wheel);

    const int moved = strip.tabRect(1).left() - before;
    QCOMPARE((moved > 0) - (moved < 0), direction);
    QCOMPARE(wheel.isAccepted(), accepted);
    QCOMPARE(strip.selectedIndex(), 1);
    QCOMPARE(clicks.count(), 0);
}

void TestTabStrip::arrowsScrollOverflowingRow() {
    TabStrip strip;
    fill(strip, 3, 1);
    QVERIFY(showStrip(strip));
    QToolButton *back = arrow(strip, Qt::LeftArrow);
    QToolButton *forward = arrow(strip, Qt::RightArrow);
    QVERIFY(back && forward);
    QVERIFY(!back->isVisible() && !forward->isVisible());

    for (int i = 4; i <= 60; ++i) {
        strip.add(i, QString(), QStringLiteral("Nota %1").arg(i), 2);
    }
    QVERIFY(back->isVisible() && forward->isVisible());
    QVERIFY(!back->isEnabled());
    QVERIFY(forward->isEnabled());
    QVERIFY(strip.tabRect(60).left() > forward->geometry().right());
    QCOMPARE(strip.tabAt(back->geometry().center()), 0);

    QSignalSpy clicks(&strip, &TabStrip::clicked);
    const int start = strip.tabRect(1).left();
    QTest::mouseClick(forward, Qt::LeftButton);
    QVERIFY(strip.tabRect(1).left() < start);
    QVERIFY(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(strip.tabRect(1).left(), start);
    QCOMPARE(strip.selectedIndex(), 1);
    QCOMPARE(clicks.count(), 0);

    strip.select(60);
    QVERIFY(!forward->isEnabled());

    strip.clear();
    QVERIFY(!back->isVisible() && !forward->isVisible());
}

void TestTabStrip::selectScrollsTabIntoView_data() {
    QTest::addColumn<QList<int>>("selections");

    QTest::newRow("last-tab") << QList<int>{60};
    QTest::newRow("middle-tab") << QList<int>{30};
    QTest::newRow("back-to-first") << QList<int>{60, 1};
    QTest::newRow("one-step-past-view") << QList<int>{30, 31};
}

void TestTabStrip::selectScrollsTabIntoView() {
    QFETCH(QList<int>, selections);

    TabStrip strip;
    fill(strip, 60, 1);
    QVERIFY(showStrip(strip, QSize(300, 120)));
    QSignalSpy clicks(&strip, &TabStrip::clicked);
    const int rowEnd = arrow(strip, Qt::LeftArrow)->geometry().left();

    for (const int index : selections) {
        QVERIFY(strip.select(index));
        const QRect tab = strip.tabRect(index);
        QVERIFY2(tab.left() >= 0 && tab.right() < rowEnd,
                 qPrintable(QStringLiteral("tab %1 at %2..%3, row ends at %4")
                                .arg(index)
                                .arg(tab.left())
                                .arg(tab.right())
                                .arg(rowEnd)));
        QCOMPARE(strip.tabAt(tab.center()), index);
    }
    QCOMPARE(clicks.count(), 0);
}

void TestTabStrip::clientRect_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("roomy");

    QTest::newRow("roomy-strip") << QSize(400, 200) << true;
    QTest::newRow("narrow-strip-many-tabs") << QSize(120, 200) << true;
    QTest::newRow("no-room-below-tabs") << QSize(400, 20) << false;
    QTest::newRow("tiny-strip") << QSize(10, 10) << false;
    QTest::newRow("zero-size-strip") << QSize(0, 0) << false;
}

void TestTabStrip::clientRect() {
    QFETCH(QSize, size);
    QFETCH(bool, roomy);

    TabStrip strip;
    strip.resize(size);
    const QRect empty = strip.clientRect();
    fill(strip, 50, 1);
    const QRect full = strip.clientRect();
    strip.select(50);

    // The program lays its editor out only when the window is resized, so adding, removing
    // and scrolling tabs must leave the rectangle where it is.
    QCOMPARE(full, empty);
    QCOMPARE(strip.clientRect(), empty);
    QVERIFY(full.width() >= 0 && full.height() >= 0);
    if (roomy) {
        QVERIFY(!full.isEmpty());
        QVERIFY(strip.rect().contains(full));
        QVERIFY(full.top() > strip.tabRect(50).bottom());
    } else {
        QVERIFY(full.isEmpty());
    }
    QVERIFY(!strip.grab().isNull() || size.isEmpty());
}

void TestTabStrip::clientRectMatchesTabWidgetPage() {
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    QTabWidget reference;
    auto *page = new QWidget;
    reference.addTab(page, icon, QStringLiteral("Nota 1"));
    reference.resize(400, 200);
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));

    TabStrip strip;
    strip.setImages({icon});
    strip.add(1, QString(), QStringLiteral("Nota 1"), 1);
    QVERIFY(showStrip(strip));

    QCOMPARE(strip.clientRect(), QRect(page->mapTo(&reference, QPoint(0, 0)), page->size()));
    QCOMPARE(strip.tabRect(1).height(), reference.tabBar()->tabRect(0).height());
}

void TestTabStrip::imageNumbers_data() {
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("image");
    QTest::addColumn<bool>("imagesLater");
    QTest::addColumn<bool>("hasIcon");

    QTest::newRow("one-is-first-image") << 1 << 1 << false << true;
    QTest::newRow("last-image") << 3 << 3 << false << true;
    QTest::newRow("zero-means-none") << 2 << 0 << false << false;
    QTest::newRow("past-list-means-none") << 1 << 2 << false << false;
    QTest::newRow("negative-means-none") << 2 << -1 << false << false;
    QTest::newRow("images-set-after-tabs-apply") << 1 << 1 << true << true;
}

void TestTabStrip::imageNumbers() {
    QFETCH(int, images);
    QFETCH(int, image);
    QFETCH(bool, imagesLater);
    QFETCH(bool, hasIcon);

    QList<QIcon> icons;
    for (int i = 0; i < images; ++i) {
        icons.append(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    }
    TabStrip strip;
    if (!imagesLater) {
        strip.setImages(icons);
    }
    strip.add(1, QString(), QStringLiteral("Nota"), 0);
    strip.add(2, QString(), QStringLiteral("Nota"), image);
    if (imagesLater) {
        strip.setImages(icons);
    }

    // The icon's room is the visible difference between the two otherwise equal tabs.
    QCOMPARE(strip.tabRect(2).width() > strip.tabRect(1).width(), hasIcon);
    QCOMPARE(strip.tabRect(2).left(), strip.tabRect(1).right() + 1);
    QCOMPARE(strip.image(2), image);
}

void TestTabStrip::captionsKeptVerbatim_data() {
    QTest::addColumn<QString>("caption");

    QTest::newRow("ampersand") << QStringLiteral("Compras & recados");
    QTest::newRow("line-break") << QStringLiteral("Línea 1\nLínea 2");
    QTest::newRow("empty") << QString();
    QTest::newRow("very-long") << QString(100000, u'x');
}

void TestTabStrip::captionsKeptVerbatim() {
    QFETCH(QString, caption);

    TabStrip strip;
    QVERIFY(strip.add(1, QString(), caption, 2));
    QVERIFY(strip.add(2, QString(), QStringLiteral("Nota 2"), 2));
    QVERIFY(showStrip(strip));

    QCOMPARE(strip.caption(1), caption);
    QCOMPARE(accessibleTab(strip, 1)->text(QAccessible::Name), caption);
    QVERIFY(strip.tabRect(1).width() > 0);
    QVERIFY(strip.tabRect(1).width() < 2000);
    QVERIFY(!strip.grab().isNull());

    // The tab after it can still be reached and pressed.
    QVERIFY(strip.select(2));
    QSignalSpy clicks(&strip, &TabStrip::clicked);
    QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, strip.tabRect(2).center());
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(strip.selectedIndex(), 2);
}

void TestTabStrip::focusDrawnOnCurrentTabOnly() {
    QWidget window;
    TabStrip *strip = stripAfterEditor(window);
    QVERIFY(strip);
    const QImage currentBefore = strip->grab(strip->tabRect(1)).toImage();
    const QImage otherBefore = strip->grab(strip->tabRect(2)).toImage();

    // By the Tab key: styles draw the focus frame only for focus that came from the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(strip->hasFocus());

    QVERIFY(strip->grab(strip->tabRect(1)).toImage() != currentBefore);
    QCOMPARE(strip->grab(strip->tabRect(2)).toImage(), otherBefore);
}

void TestTabStrip::partialRepaintMatchesWholePaint_data() {
    QTest::addColumn<QList<QRect>>("pieces"); // in units of the strip's size / 100
    QTest::newRow("tabs-and-a-spot-in-the-pane") << QList<QRect>{{0, 0, 60, 10}, {90, 90, 5, 5}};
    QTest::newRow("tabs-and-the-pane-below-them") << QList<QRect>{{0, 0, 60, 14}, {2, 15, 96, 80}};
    QTest::newRow("many-pieces") << QList<QRect>{{0, 0, 10, 10},   {30, 2, 10, 10},
                                                 {60, 5, 10, 30},  {5, 50, 10, 10},
                                                 {50, 60, 10, 10}, {80, 80, 10, 10}};
}

void TestTabStrip::partialRepaintMatchesWholePaint() {
    QFETCH(QList<QRect>, pieces);
    TabStrip strip;
    fill(strip, 5, 3);
    QVERIFY(showStrip(strip));
    QRegion region;
    for (const QRect &piece : pieces) {
        region += QRect(piece.x() * strip.width() / 100, piece.y() * strip.height() / 100,
                        piece.width() * strip.width() / 100, piece.height() * strip.height() / 100);
    }
    QImage whole(strip.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::magenta);
    QImage part = whole;
    QImage expected = whole;
    strip.render(&whole);
    strip.render(&part, QPoint(), region);
    {
        QPainter painter(&expected);
        painter.setClipRegion(region);
        painter.drawImage(0, 0, whole);
    }
    QCOMPARE(part, expected);
}

void TestTabStrip::paneUnderACoverIsLeftToIt() {
    QWidget window;
    auto *strip = new TabStrip(&window);
    strip->setGeometry(10, 20, 400, 170);
    fill(*strip, 3, 1);
    // A sibling laid over part of the pane, filling itself, as the editor's text area.
    auto *cover = new QWidget(&window);
    cover->setAutoFillBackground(true);
    cover->setGeometry(60, 80, 200, 60);
    window.resize(420, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage looks = window.grab().toImage();

    strip->setPaneCover(cover);
    QCOMPARE(window.grab().toImage(), looks);
    // The strip alone paints all of its pane but what lies under the cover.
    QImage alone(strip->size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::magenta);
    const auto paint = [&] { strip->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren); };
    paint();
    const QRect under = cover->geometry().translated(-strip->pos());
    const QRgb unpainted = QColor(Qt::magenta).rgba();
    QCOMPARE(alone.pixel(under.topLeft()), unpainted);
    QCOMPARE(alone.pixel(under.bottomRight()), unpainted);
    QVERIFY(alone.pixel(under.topLeft() - QPoint(1, 1)) != unpainted);
    QVERIFY(alone.pixel(under.bottomRight() + QPoint(1, 1)) != unpainted);
    // A cover that is hidden covers nothing.
    cover->hide();
    alone.fill(Qt::magenta);
    paint();
    QVERIFY(alone.pixel(under.center()) != unpainted);
}

void TestTabStrip::accessibleTree() {
    TabStrip strip;
    strip.setAccessibleName(QStringLiteral("Pestañas de notas"));
    fill(strip, 3, 2);
    QVERIFY(showStrip(strip));

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&strip);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::PageTabList);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Pestañas de notas"));
    QCOMPARE(list->childCount(), 3);
    QCOMPARE(list->child(3), nullptr);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *tab = list->child(i);
        QVERIFY(tab);
        QCOMPARE(tab, list->child(i));
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("Nota %1").arg(i + 1));
        QCOMPARE(tab->parent(), list);
        QCOMPARE(list->indexOfChild(tab), i);
        QVERIFY(tab->state().selectable);
        QCOMPARE(bool(tab->state().selected), i == 1);
        const QRect local = strip.tabRect(i + 1);
        QCOMPARE(tab->rect(), QRect(strip.mapToGlobal(local.topLeft()), local.size()));
        QCOMPARE(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
    }
}

void TestTabStrip::accessibleFocus() {
    QWidget window;
    TabStrip *strip = stripAfterEditor(window);
    QVERIFY(strip);
    strip->select(2);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(strip);
    QVERIFY(!list->child(1)->state().focused);
    QCOMPARE(list->focusChild(), nullptr);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(strip->hasFocus());
    QVERIFY(list->child(1)->state().focused);
    QVERIFY(!list->child(0)->state().focused);
    QCOMPARE(list->focusChild(), list->child(1));

    strip->select(3);
    QVERIFY(!list->child(1)->state().focused);
    QVERIFY(list->child(2)->state().focused);
}

void TestTabStrip::accessiblePressActsAsClick_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("pressed");

    QTest::newRow("press-other-tab") << 1 << 3;
    QTest::newRow("press-selected-tab") << 2 << 2;
}

void TestTabStrip::accessiblePressActsAsClick() {
    QFETCH(int, selected);
    QFETCH(int, pressed);

    TabStrip strip;
    fill(strip, 3, selected);
    QVERIFY(showStrip(strip));
    QList<int> seen;
    connect(&strip, &TabStrip::clicked, &strip, [&] { seen.append(strip.selectedIndex()); });

    QAccessibleActionInterface *actions = accessibleTab(strip, pressed)->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());

    QCOMPARE(seen, QList<int>{pressed});
}

void TestTabStrip::accessibleInterfacesFollowTabs_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("watched");
    QTest::addColumn<int>("expectedIndex"); // 0 where the interface must be gone

    QTest::newRow("removed-tab-interface-released") << "remove-2" << 2 << 0;
    QTest::newRow("clear-releases-interfaces") << "clear" << 2 << 0;
    QTest::newRow("strip-deletion-releases-interfaces") << "delete" << 2 << 0;
    QTest::newRow("removal-before-moves-interface") << "remove-1" << 3 << 2;
    QTest::newRow("removal-after-leaves-interface") << "remove-3" << 1 << 1;
    QTest::newRow("insertion-before-moves-interface") << "insert-1" << 2 << 3;
    QTest::newRow("insertion-after-leaves-interface") << "insert-3" << 2 << 2;
}

void TestTabStrip::accessibleInterfacesFollowTabs() {
    QFETCH(QString, change);
    QFETCH(int, watched);
    QFETCH(int, expectedIndex);

    auto strip = std::make_unique<TabStrip>();
    fill(*strip, 3, 1);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(strip.get());
    for (int i = 0; i < list->childCount(); ++i) {
        QVERIFY(list->child(i));
    }
    QAccessibleInterface *tab = list->child(watched - 1);
    const QString caption = tab->text(QAccessible::Name);
    const QAccessible::Id id = QAccessible::uniqueId(tab);

    if (change == QLatin1String("clear")) {
        strip->clear();
    } else if (change == QLatin1String("delete")) {
        strip.reset();
    } else if (change.startsWith(QLatin1String("remove"))) {
        QVERIFY(strip->remove(change.back().digitValue()));
    } else {
        QVERIFY(strip->add(change.back().digitValue(), QString(), QStringLiteral("Nueva"), 2));
    }

    if (expectedIndex == 0) {
        QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
        return;
    }
    QCOMPARE(QAccessible::accessibleInterface(id), tab);
    QCOMPARE(tab->text(QAccessible::Name), caption);
    QCOMPARE(list->indexOfChild(tab), expectedIndex - 1);
    QCOMPARE(list->child(expectedIndex - 1), tab);
    QCOMPARE(list->childCount(), strip->count());
}

void TestTabStrip::accessibleEvents_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("child"); // -1 for the list itself

    QTest::newRow("select-announces-new-tab") << "select" << 3 << int(QAccessible::Selection) << 2;
    QTest::newRow("select-announces-old-tab")
        << "select" << 3 << int(QAccessible::SelectionRemove) << 0;
    QTest::newRow("add-announces-tab") << "add" << 2 << int(QAccessible::ObjectCreated) << 1;
    QTest::newRow("remove-announces-tab")
        << "remove" << 2 << int(QAccessible::ObjectDestroyed) << 1;
    QTest::newRow("clear-announces-list") << "clear" << 0 << int(QAccessible::ObjectReorder) << -1;
}

void TestTabStrip::accessibleEvents() {
    if (!QAccessible::isActive()) {
        // Run under tests/run_accessible.sh, where it must be on.
        if (qEnvironmentVariableIsSet("QUILLET_EXPECT_ACCESSIBILITY"))
            QFAIL("accessibility did not switch on under the accessibility bus");
        QSKIP("accessibility is not switched on for this platform (needs X11 and an "
              "accessibility bus)");
    }
    QFETCH(QString, change);
    QFETCH(int, index);
    QFETCH(int, event);
    QFETCH(int, child);

    TabStrip strip;
    fill(strip, 3, 1);
    QVERIFY(showStrip(strip));
    for (int i = 1; i <= strip.count(); ++i) {
        QVERIFY(accessibleTab(strip, i));
    }
    s_events.clear();

    if (change == QLatin1String("select")) {
        strip.select(index);
    } else if (change == QLatin1String("add")) {
        strip.add(index, QString(), QStringLiteral("Nueva"), 2);
    } else if (change == QLatin1String("remove")) {
        strip.remove(index);
    } else {
        strip.clear();
    }

    QVERIFY2(s_events.contains(qMakePair(event, child)),
             qPrintable(QStringLiteral("%1 events seen").arg(s_events.size())));
}

QTEST_MAIN(TestTabStrip)
#include "tst_tabstrip.moc"
