#include "x11events.h"

#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

namespace {

// Events as the X server sends them, built by hand.
QByteArray propertyNotify(uint32_t window, uint32_t atom, uint32_t time, bool sent = false) {
    xcb_property_notify_event_t event{};
    event.response_type = XCB_PROPERTY_NOTIFY | (sent ? 0x80 : 0);
    event.window = window;
    event.atom = atom;
    event.time = time;
    return QByteArray(reinterpret_cast<const char *>(&event), sizeof event);
}

QByteArray configureNotify(uint32_t window) {
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = window;
    event.window = window;
    event.x = 12;
    event.width = 300;
    return QByteArray(reinterpret_cast<const char *>(&event), sizeof event);
}

QByteArray mapNotify(uint32_t window) {
    xcb_map_notify_event_t event{};
    event.response_type = XCB_MAP_NOTIFY;
    event.window = window;
    return QByteArray(reinterpret_cast<const char *>(&event), sizeof event);
}

QByteArray focusIn(uint32_t window) {
    xcb_focus_in_event_t event{};
    event.response_type = XCB_FOCUS_IN;
    event.event = window;
    return QByteArray(reinterpret_cast<const char *>(&event), sizeof event);
}

// Hands an event to the filter as Qt's connection would.
void hear(QByteArray event) {
    X11Events::instance()->nativeEventFilter("xcb_generic_event_t", event.data(), nullptr);
}

} // namespace

using Event = X11Events::Event;
Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(std::optional<Event>)

class TestX11Events : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void eventsOfOtherKindsAreNotHeard();
    void onNextChange_data();
    void onNextChange();
    void goneContextIsNeverCalled();
};

void TestX11Events::decode_data() {
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<std::optional<Event>>("decoded");
    QTest::newRow("property-change-with-its-time")
        << propertyNotify(0x400001, 301, 5000)
        << std::optional(Event{Event::Kind::PropertyChanged, 0x400001, 301, 5000});
    QTest::newRow("sent-by-another-client-is-the-same-event")
        << propertyNotify(0x400001, 301, 5000, true)
        << std::optional(Event{Event::Kind::PropertyChanged, 0x400001, 301, 5000});
    QTest::newRow("configure-carries-no-time")
        << configureNotify(0x400002)
        << std::optional(Event{Event::Kind::Configured, 0x400002, 0, 0});
    QTest::newRow("map-names-the-window-mapped")
        << mapNotify(0x400001) << std::optional(Event{Event::Kind::Mapped, 0x400001, 0, 0});
    QTest::newRow("focus-names-the-window-focused")
        << focusIn(0x400003) << std::optional(Event{Event::Kind::FocusIn, 0x400003, 0, 0});
}

void TestX11Events::decode() {
    QFETCH(QByteArray, event);
    QFETCH(std::optional<Event>, decoded);
    QCOMPARE(X11Events::decode(event.constData()), decoded);
}

void TestX11Events::eventsOfOtherKindsAreNotHeard() {
    QSignalSpy heard(X11Events::instance(), &X11Events::heard);
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = 7;
    hear(QByteArray(reinterpret_cast<const char *>(&expose), sizeof expose));
    QCOMPARE(heard.count(), 0);
    QByteArray other = propertyNotify(7, 301, 1);
    X11Events::instance()->nativeEventFilter("windows_generic_MSG", other.data(), nullptr);
    QCOMPARE(heard.count(), 0);
}

void TestX11Events::onNextChange_data() {
    QTest::addColumn<QByteArray>("event"); // empty for none
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<uint32_t>("time"); // what `then` is called with
    QTest::newRow("the-notice-gives-its-time")
        << propertyNotify(0x400001, 301, 2000) << 60000 << 2000u;
    // Only the property's own notice on the window is the answer; at the
    // bound the present time is asked for.
    QTest::newRow("another-property-runs-to-the-bound")
        << propertyNotify(0x400001, 302, 2000) << 50 << 0u;
    QTest::newRow("another-window-runs-to-the-bound")
        << propertyNotify(0x400002, 301, 2000) << 50 << 0u;
    QTest::newRow("no-notice-runs-to-the-bound") << QByteArray() << 50 << 0u;
}

void TestX11Events::onNextChange() {
    QFETCH(QByteArray, event);
    QFETCH(int, boundMs);
    QFETCH(uint32_t, time);
    QObject context;
    QList<uint32_t> calls;
    X11Events::instance()->onNextChange(0x400001, 301, boundMs, &context,
                                        [&calls](uint32_t t) { calls.append(t); });
    if (!event.isEmpty())
        hear(event);
    QTRY_COMPARE(calls, QList<uint32_t>{time});
    // Once: a second notice calls nothing more.
    hear(propertyNotify(0x400001, 301, 3000));
    QCOMPARE(calls, QList<uint32_t>{time});
}

void TestX11Events::goneContextIsNeverCalled() {
    bool called = false;
    {
        QObject context;
        X11Events::instance()->onNextChange(0x400001, 301, 60000, &context,
                                            [&called](uint32_t) { called = true; });
    }
    hear(propertyNotify(0x400001, 301, 2000));
    QVERIFY(!called);
}

QTEST_MAIN(TestX11Events)
#include "tst_x11events.moc"
