#include "nativewindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *connection() {
    auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A property of 32-bit values; empty when it is not set.
QList<uint32_t> property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                           xcb_atom_t type) {
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 64), nullptr));
    QList<uint32_t> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

bool windowManagerRunning(xcb_connection_t *c) {
    // ICCCM's manager selection, or EWMH's check window for those that own
    // no selection (fluxbox).
    const xcb_atom_t selection = atom(c, "WM_S0");
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (owner && owner->owner != XCB_WINDOW_NONE)
        return true;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const QList<uint32_t> onRoot = property32(c, root, check, XCB_ATOM_WINDOW);
    // A manager that went away leaves the property behind, naming a window
    // that is gone or no longer names itself.
    return !onRoot.isEmpty() && property32(c, onRoot[0], check, XCB_ATOM_WINDOW) == onRoot;
}

// The _NET_WM_STATE states that take a window out of its normal state.
QList<uint32_t> outOfNormal(xcb_connection_t *c) {
    QList<uint32_t> atoms;
    for (const char *name :
         {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SHADED", "_NET_WM_STATE_MAXIMIZED_VERT",
          "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"})
        atoms.append(atom(c, name));
    return atoms;
}

// WM_STATE's states, in ICCCM's words, which every window manager keeps up.
constexpr uint32_t WithdrawnState = 0;
constexpr uint32_t NormalState = 1;
constexpr uint32_t IconicState = 3;

} // namespace

NativeWindow::NativeWindow(QWidget *window)
    : m_window(window) {}

bool NativeWindow::onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool NativeWindow::onNativeWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::optional<QMargins> NativeWindow::deviceFrameExtents() const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return std::nullopt;
    const QList<uint32_t> extents = property32(c, static_cast<xcb_window_t>(m_window->winId()),
                                               atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (extents.size() != 4)
        return std::nullopt;
    // left, right, top, bottom
    return QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                    static_cast<int>(extents[1]), static_cast<int>(extents[3]));
}

std::optional<QMargins> NativeWindow::frameExtents() const {
    const std::optional<QMargins> device = deviceFrameExtents();
    if (!device)
        return std::nullopt;
    // X counts in device pixels.
    const qreal ratio = m_window->devicePixelRatioF();
    const auto qtPixels = [ratio](int v) {
        return static_cast<int>(std::lround(static_cast<qreal>(v) / ratio));
    };
    return QMargins(qtPixels(device->left()), qtPixels(device->top()), qtPixels(device->right()),
                    qtPixels(device->bottom()));
}

std::optional<QPoint> NativeWindow::serverPosition() const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c || !m_window->internalWinId())
        return std::nullopt;
    const auto window = static_cast<xcb_window_t>(m_window->internalWinId());
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr));
    if (!at || !at->same_screen)
        return std::nullopt;
    return QPoint(at->dst_x, at->dst_y);
}

void NativeWindow::moveClientTo(const QPoint &devicePixels) {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c || !m_window->internalWinId())
        return;
    const uint32_t values[] = {static_cast<uint32_t>(devicePixels.x()),
                               static_cast<uint32_t>(devicePixels.y())};
    xcb_configure_window(c, static_cast<xcb_window_t>(m_window->internalWinId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

QList<QRect> NativeWindow::xineramaHeads() {
    QList<QRect> heads;
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return heads;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_xinerama_id);
    if (!extension || !extension->present)
        return heads;
    const Reply<xcb_xinerama_is_active_reply_t> active(
        xcb_xinerama_is_active_reply(c, xcb_xinerama_is_active(c), nullptr));
    if (!active || !active->state)
        return heads;
    const Reply<xcb_xinerama_query_screens_reply_t> screens(
        xcb_xinerama_query_screens_reply(c, xcb_xinerama_query_screens(c), nullptr));
    if (!screens)
        return heads;
    const xcb_xinerama_screen_info_t *info = xcb_xinerama_query_screens_screen_info(screens.get());
    const int count = xcb_xinerama_query_screens_screen_info_length(screens.get());
    for (int i = 0; i < count; ++i)
        heads.append(QRect(info[i].x_org, info[i].y_org, info[i].width, info[i].height));
    return heads;
}

std::optional<QRect> NativeWindow::workArea() {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QList<uint32_t> areas = property32(c, root, atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    const QList<uint32_t> current =
        property32(c, root, atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    // Four values a desktop; property32 reads the first 64.
    const qsizetype desktop = current.isEmpty() ? 0 : qsizetype(current[0]);
    if (areas.size() < (desktop + 1) * 4)
        return std::nullopt;
    const qsizetype i = desktop * 4;
    return QRect(static_cast<int>(areas[i]), static_cast<int>(areas[i + 1]),
                 static_cast<int>(areas[i + 2]), static_cast<int>(areas[i + 3]));
}

bool NativeWindow::windowManagerRunning() {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    return c && ::windowManagerRunning(c);
}

void NativeWindow::forgetFrame() {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return;
    xcb_delete_property(c, static_cast<xcb_window_t>(m_window->winId()),
                        atom(c, "_NET_FRAME_EXTENTS"));
    xcb_flush(c);
}

void NativeWindow::setDock(bool dock) {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return;
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    if (!m_ownKind)
        m_ownKind = property32(c, window, type, XCB_ATOM_ATOM);
    QList<uint32_t> kind;
    if (dock)
        kind = {atom(c, "_NET_WM_WINDOW_TYPE_DOCK")};
    else
        kind = *m_ownKind;
    if (kind.isEmpty())
        xcb_delete_property(c, window, type);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(kind.size()), kind.constData());
    xcb_flush(c);
}

void NativeWindow::waitUntilReleased(int timeoutMs) const {
    // The window manager takes WM_STATE away (or sets it to withdrawn) once
    // it has unmanaged the window.
    waitForState([](uint32_t state) { return state == WithdrawnState; }, timeoutMs);
}

void NativeWindow::waitUntilNormal(int timeoutMs) const {
    waitForState([](uint32_t state) { return state == NormalState; }, timeoutMs);
}

void NativeWindow::waitForState(bool (*reached)(uint32_t), int timeoutMs) const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c || !::windowManagerRunning(c))
        return;
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        const QList<uint32_t> state = property32(c, window, wmState, wmState);
        if (reached(state.isEmpty() ? WithdrawnState : state[0]))
            return;
        QThread::msleep(2);
    }
}

void NativeWindow::leaveOutOfNormalStates(int timeoutMs) const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c || !::windowManagerRunning(c))
        return;
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const QList<uint32_t> outOfNormal = ::outOfNormal(c);
    const auto remaining = [&] {
        QList<uint32_t> states = property32(c, window, netWmState, XCB_ATOM_ATOM);
        states.removeIf([&](uint32_t state) { return !outOfNormal.contains(state); });
        return states;
    };
    const QList<uint32_t> states = remaining();
    if (states.isEmpty())
        return;
    // As a pager asks it: _NET_WM_STATE_REMOVE, one state at a time.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (const uint32_t state : states) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = netWmState;
        message.data.data32[0] = 0;
        message.data.data32[1] = state;
        message.data.data32[3] = 1;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    xcb_flush(c);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs && !remaining().isEmpty())
        QThread::msleep(2);
}

void NativeWindow::dropOutOfNormalStates() {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return;
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const QList<uint32_t> states = property32(c, window, netWmState, XCB_ATOM_ATOM);
    QList<uint32_t> kept = states;
    const QList<uint32_t> outOfNormal = ::outOfNormal(c);
    kept.removeIf([&](uint32_t state) { return outOfNormal.contains(state); });
    if (kept.size() == states.size())
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(kept.size()), kept.constData());
    xcb_flush(c);
}

bool NativeWindow::outOfNormalState() const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return false;
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const QList<uint32_t> icccm =
        property32(c, static_cast<xcb_window_t>(m_window->winId()), wmState, wmState);
    if (!icccm.isEmpty() && icccm[0] == IconicState)
        return true;
    const QList<uint32_t> states = property32(c, static_cast<xcb_window_t>(m_window->winId()),
                                              atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    const QList<uint32_t> outOfNormal = ::outOfNormal(c);
    return std::any_of(states.cbegin(), states.cend(),
                       [&](uint32_t state) { return outOfNormal.contains(state); });
}
