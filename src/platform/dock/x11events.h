#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

// What the X server tells about windows, heard as Qt reads it: one native
// event filter on Qt's connection, so that the program waits for the window
// manager's answers by listening instead of asking the server again and
// again.
class X11Events : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // One event as far as the program cares: a property of a window changed
    // (WM_STATE, _NET_WM_STATE, _NET_FRAME_EXTENTS, ...), a window was
    // configured (moved, resized, restacked), it was mapped, or it got the
    // keyboard focus.
    struct Event {
        enum class Kind { PropertyChanged, Configured, Mapped, FocusIn };
        Kind kind = Kind::PropertyChanged;
        uint32_t window = 0;
        uint32_t atom = 0; // the property, for PropertyChanged
        uint32_t time = 0; // the server time, where the event carries one; 0 otherwise
        bool operator==(const Event &) const = default;
    };

    // The event in an xcb event as Qt hands it on, or nothing for the kinds
    // the program does not listen to.
    static std::optional<Event> decode(const void *xcbEvent);

    // The filter installed on the application, created on first use; null
    // without a running QGuiApplication.
    static X11Events *instance();

    // Calls `then` with the server time of the next change notice of the
    // property `atom` on `window`, or with 0 (the present time, to the
    // server) once `timeoutMs` have passed without one; once, from the event
    // loop, and never once `context` is gone. Nothing waits meanwhile.
    void onNextChange(uint32_t window, uint32_t atom, int timeoutMs, QObject *context,
                      std::function<void(uint32_t)> then);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void heard(const X11Events::Event &event);

private:
    X11Events() = default;
};
