#include "x11events.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <memory>
#include <utility>

std::optional<X11Events::Event> X11Events::decode(const void *xcbEvent) {
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    // The top bit marks an event another client sent.
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *property = static_cast<const xcb_property_notify_event_t *>(xcbEvent);
        return Event{Event::Kind::PropertyChanged, property->window, property->atom,
                     property->time};
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configure = static_cast<const xcb_configure_notify_event_t *>(xcbEvent);
        return Event{Event::Kind::Configured, configure->window, 0, 0};
    }
    case XCB_MAP_NOTIFY: {
        const auto *map = static_cast<const xcb_map_notify_event_t *>(xcbEvent);
        return Event{Event::Kind::Mapped, map->window, 0, 0};
    }
    case XCB_FOCUS_IN: {
        const auto *focus = static_cast<const xcb_focus_in_event_t *>(xcbEvent);
        return Event{Event::Kind::FocusIn, focus->event, 0, 0};
    }
    default:
        return std::nullopt;
    }
}

X11Events *X11Events::instance() {
    static X11Events *events = nullptr;
    if (!events && qGuiApp) {
        events = new X11Events;
        events->setParent(qGuiApp);
        qGuiApp->installNativeEventFilter(events);
    }
    return events;
}

bool X11Events::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    if (const std::optional<Event> event = decode(message))
        emit heard(*event);
    return false;
}

void X11Events::onNextChange(uint32_t window, uint32_t atom, int timeoutMs, QObject *context,
                             std::function<void(uint32_t)> then) {
    auto *waiting = new QObject(context);
    // Shared by the notice and the bound; whichever comes first empties it.
    auto once = std::make_shared<std::function<void(uint32_t)>>(std::move(then));
    const auto call = [waiting, once](uint32_t time) {
        if (!*once)
            return;
        const std::function<void(uint32_t)> then = std::exchange(*once, {});
        waiting->deleteLater();
        then(time);
    };
    connect(this, &X11Events::heard, waiting, [window, atom, call](const Event &event) {
        if (event.kind == Event::Kind::PropertyChanged && event.window == window &&
            event.atom == atom)
            call(event.time);
    });
    QTimer::singleShot(timeoutMs, waiting, [call] { call(0); });
}
