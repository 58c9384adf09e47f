#include "nativewindow.h"

#include "x11events.h"

#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinerama.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *connection() {
    auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

// The atoms Qt's connection has been told. An atom stands for as long as
// the X server runs, and each question is a round trip to it: the window's
// state alone is read through seven atoms, twice while the window is shown
// and before it is mapped.
QHash<QByteArray, xcb_atom_t> &knownAtoms(xcb_connection_t *c) {
    static xcb_connection_t *of = nullptr;
    static QHash<QByteArray, xcb_atom_t> atoms;
    if (c != of) {
        of = c;
        atoms.clear();
    }
    return atoms;
}

// Asks Qt's connection for every name not known yet at once, so that they
// cost one round trip together.
void internAtoms(xcb_connection_t *c, std::initializer_list<const char *> names) {
    QHash<QByteArray, xcb_atom_t> &known = knownAtoms(c);
    std::vector<std::pair<const char *, xcb_intern_atom_cookie_t>> asked;
    for (const char *name : names) {
        if (!known.contains(QByteArray::fromRawData(name, qstrlen(name))))
            asked.emplace_back(name,
                               xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name));
    }
    for (const auto &[name, cookie] : asked) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
        if (reply)
            known.insert(QByteArray(name), reply->atom);
    }
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    if (c == connection()) {
        internAtoms(c, {name});
        return knownAtoms(c).value(QByteArray::fromRawData(name, qstrlen(name)), XCB_ATOM_NONE);
    }
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The values of a property of 32-bit values asked for; empty when it is not
// set.
QList<uint32_t> values32(xcb_connection_t *c, xcb_get_property_cookie_t asked) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, asked, nullptr));
    QList<uint32_t> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

// A property of 32-bit values; empty when it is not set.
QList<uint32_t> property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                           xcb_atom_t type) {
    return values32(c, xcb_get_property(c, 0, window, name, type, 0, 64));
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
    const auto names = {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SHADED",
                        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                        "_NET_WM_STATE_FULLSCREEN"};
    internAtoms(c, names);
    QList<uint32_t> atoms;
    for (const char *name : names)
        atoms.append(atom(c, name));
    return atoms;
}

// Calls `then` with the X server's present time: the time in the notice of
// a change of nothing to a property of `window`, heard on Qt's connection,
// or XCB_CURRENT_TIME where no notice comes within a second. The time of
// an older event will not do: a window manager that prevents focus
// stealing refuses a request older than the user's last action elsewhere.
void withServerTime(xcb_connection_t *c, QObject *context, xcb_window_t window,
                    std::function<void(uint32_t)> then) {
    const xcb_atom_t name = atom(c, "_QUILLET_TIME");
    X11Events::instance()->onNextChange(window, name, 1000, context, std::move(then));
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, name, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
}

bool supported(xcb_connection_t *c, xcb_window_t root, xcb_atom_t wanted) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// The startup notification's end, as the desktop's launcher waits for it:
// "remove: ID=...", in client messages of 20 bytes to the root window.
void sendStartupComplete(xcb_connection_t *c, xcb_window_t window, const QString &startupId) {
    QByteArray quoted = startupId.toUtf8();
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray message = "remove: ID=\"" + quoted + "\"" + '\0';
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t begin = atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(c, "_NET_STARTUP_INFO");
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset,
                    static_cast<std::size_t>(std::min<qsizetype>(20, message.size() - offset)));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
}

// A request to the window manager about `window`: a client message to the
// root window, which the window manager listens to for its clients' requests.
void askWindowManager(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type,
                      std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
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

uint32_t NativeWindow::frameExtentsAtom() {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    return c ? atom(c, "_NET_FRAME_EXTENTS") : uint32_t(XCB_ATOM_NONE);
}

uint32_t NativeWindow::windowId() const {
    if (!onX11() || !m_window->internalWinId())
        return 0;
    return static_cast<uint32_t>(m_window->internalWinId());
}

std::optional<uint32_t> NativeWindow::icccmState() const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c || !::windowManagerRunning(c))
        return std::nullopt;
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const QList<uint32_t> state =
        property32(c, static_cast<xcb_window_t>(m_window->winId()), wmState, wmState);
    return state.isEmpty() ? WithdrawnState : state[0];
}

bool NativeWindow::released() const {
    const std::optional<uint32_t> state = icccmState();
    return !state || *state == WithdrawnState;
}

bool NativeWindow::shownNormally() const {
    const std::optional<uint32_t> state = icccmState();
    return !state || *state == NormalState;
}

namespace {

// The states of `window` in _NET_WM_STATE that take it out of its normal
// state.
QList<uint32_t> outOfNormalStates(xcb_connection_t *c, xcb_window_t window) {
    const QList<uint32_t> outOfNormal = ::outOfNormal(c);
    QList<uint32_t> states = property32(c, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    states.removeIf([&](uint32_t state) { return !outOfNormal.contains(state); });
    return states;
}

} // namespace

bool NativeWindow::askOutOfNormalStates() const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c || !::windowManagerRunning(c))
        return false;
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const QList<uint32_t> states = outOfNormalStates(c, window);
    if (states.isEmpty())
        return false;
    // As a pager asks it: _NET_WM_STATE_REMOVE, one state at a time.
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    for (const uint32_t state : states)
        askWindowManager(c, window, netWmState, {0, state, 0, 1});
    xcb_flush(c);
    return true;
}

bool NativeWindow::normalStatesLeft() const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    return !c || outOfNormalStates(c, static_cast<xcb_window_t>(m_window->winId())).isEmpty();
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
    internAtoms(c, {"WM_STATE", "_NET_WM_STATE"});
    const QList<uint32_t> outOfNormal = ::outOfNormal(c);
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    // Both asked at once, for one round trip.
    const xcb_get_property_cookie_t icccmAsked =
        xcb_get_property(c, 0, window, wmState, wmState, 0, 64);
    const xcb_get_property_cookie_t statesAsked =
        xcb_get_property(c, 0, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64);
    const QList<uint32_t> icccm = values32(c, icccmAsked);
    const QList<uint32_t> states = values32(c, statesAsked);
    if (!icccm.isEmpty() && icccm[0] == IconicState)
        return true;
    return std::any_of(states.cbegin(), states.cend(),
                       [&](uint32_t state) { return outOfNormal.contains(state); });
}

std::optional<uint32_t> NativeWindow::startupTime(const QString &startupId) {
    // The launcher's time ends the id, after "_TIME". Read by hand: a
    // regular expression would bring the pages of a whole library in at
    // every start, for one short id.
    const QStringView id(startupId);
    qsizetype digits = id.size();
    while (digits > 0 && id[digits - 1].isDigit() && id[digits - 1].unicode() < 0x80)
        --digits;
    const QStringView number = id.sliced(digits);
    if (number.isEmpty() || !id.first(digits).endsWith(u"_TIME"))
        return std::nullopt;
    bool ok = false;
    const qulonglong value = number.toULongLong(&ok);
    if (!ok || value == 0 || value > 0xffffffffULL)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

void NativeWindow::activate(const Activation &activation) {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c) {
        // Qt's Wayland support hands the compositor the token it finds in
        // the environment when it asks for the focus.
        if (!activation.token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", activation.token.toUtf8());
        m_window->activateWindow();
        return;
    }
    if (const std::optional<uint32_t> time = startupTime(activation.startupId)) {
        activateAt(activation, *time);
        return;
    }
    QWidget *window = m_window;
    withServerTime(
        c, window, static_cast<xcb_window_t>(window->winId()),
        [window, activation](uint32_t time) { NativeWindow(window).activateAt(activation, time); });
}

void NativeWindow::activateAt(const Activation &activation, uint32_t time) {
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    if (!activation.startupId.isEmpty()) {
        const QByteArray id = activation.startupId.toUtf8();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_STARTUP_ID"),
                            atom(c, "UTF8_STRING"), 8, static_cast<uint32_t>(id.size()),
                            id.constData());
    }
    // The window's own time of the user's last action; Qt keeps it on a
    // window of its own, which the window names.
    const xcb_atom_t userTime = atom(c, "_NET_WM_USER_TIME");
    const QList<uint32_t> timeWindow =
        property32(c, window, atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    if (time != XCB_CURRENT_TIME)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, timeWindow.isEmpty() ? window : timeWindow[0],
                            userTime, XCB_ATOM_CARDINAL, 32, 1, &time);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t activeWindow = atom(c, "_NET_ACTIVE_WINDOW");
    if (::windowManagerRunning(c) && supported(c, root, activeWindow)) {
        // As the application asks it, with the user's time: a window manager
        // that prevents focus stealing compares it with the user's last
        // action elsewhere.
        askWindowManager(c, window, activeWindow, {1, time});
    } else {
        // No window manager to ask: the focus is set directly.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, time);
    }
    if (!activation.startupId.isEmpty())
        sendStartupComplete(c, window, activation.startupId);
    xcb_flush(c);
}

bool NativeWindow::hasKeyboard() const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return m_window->isActiveWindow();
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return focus && focus->focus == static_cast<xcb_window_t>(m_window->winId());
}

uint32_t NativeWindow::keyboardOwner() const {
    xcb_connection_t *c = onX11() ? connection() : nullptr;
    if (!c)
        return 0;
    const auto own = static_cast<xcb_window_t>(m_window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The window manager names the application's own window, where the X
    // focus may be on a window inside it.
    uint32_t owner = XCB_WINDOW_NONE;
    if (::windowManagerRunning(c)) {
        const QList<uint32_t> active =
            property32(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        owner = active.isEmpty() ? uint32_t(XCB_WINDOW_NONE) : active[0];
    } else {
        const Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        owner = focus ? focus->focus : uint32_t(XCB_WINDOW_NONE);
    }
    if (owner == own || owner == root || owner == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    return owner;
}

namespace {

// Gives the keyboard back to `owner` as a pager would ask it, or sets it
// there without a window manager; where `owner` is gone, lets it go to the
// window under the pointer if `own` has it.
void giveKeyboardTo(xcb_connection_t *c, xcb_window_t own, xcb_window_t owner, uint32_t time) {
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        owner == XCB_WINDOW_NONE
            ? nullptr
            : xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, owner), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t activeWindow = atom(c, "_NET_ACTIVE_WINDOW");
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
        ::windowManagerRunning(c) && supported(c, root, activeWindow)) {
        // As a pager asks it: the user chose to go back there.
        askWindowManager(c, owner, activeWindow, {2, time, own});
    } else if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, owner, time);
    } else {
        // Nowhere to go back to: the keys go to the window under the
        // pointer, not to the one slid away.
        const Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (focus && focus->focus == own)
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                                time);
    }
    xcb_flush(c);
}

// Keeps the keyboard off a window slid away while it is mapped again: gives
// it back once the X server has mapped the window (after Qt's own
// activation of a window mapped, which Qt asks for as it takes the map in),
// and again whenever the window manager hands the window the keyboard
// after that, until the window is hidden by the next slide or the bound
// ends. Qt's own idea of the window's exposure lags behind the server's
// notices, so it is not asked. It goes with the window when the window
// goes first.
class KeyboardReturn : public QObject {
public:
    KeyboardReturn(QWindow *window, uint32_t owner)
        : QObject(window)
        , m_window(window)
        , m_owner(owner) {
        window->installEventFilter(this);
        QTimer::singleShot(BoundMs, this, [this] {
            // Never mapped: given back at the bound, as far as it can be.
            if (!m_given)
                giveBack();
            deleteLater();
        });
        if (X11Events *events = X11Events::instance())
            connect(events, &X11Events::heard, this, [this](const X11Events::Event &event) {
                if (event.window != own())
                    return;
                if (event.kind == X11Events::Event::Kind::Mapped)
                    m_mapped = true;
                if (m_mapped && (event.kind == X11Events::Event::Kind::Mapped ||
                                 event.kind == X11Events::Event::Kind::FocusIn))
                    giveBackLater();
            });
        // Mapped already (no window manager maps it by hand, or it never
        // left the screen).
        xcb_connection_t *c = connection();
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            c ? xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, own()), nullptr)
              : nullptr);
        if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
            m_mapped = true;
            giveBackLater();
        }
    }

    bool eventFilter(QObject *, QEvent *event) override {
        // Hidden by the next slide, which decides anew.
        if (event->type() == QEvent::Hide)
            deleteLater();
        return false;
    }

private:
    static constexpr int BoundMs = 2000;

    xcb_window_t own() const { return static_cast<xcb_window_t>(m_window->winId()); }

    // From the event loop, once Qt has taken in the event that asked.
    void giveBackLater() {
        QMetaObject::invokeMethod(this, &KeyboardReturn::giveBack, Qt::QueuedConnection);
    }

    void giveBack() {
        xcb_connection_t *c = connection();
        if (!c)
            return;
        // Once given back, only a keyboard that came back is sent away again.
        if (m_given) {
            const Reply<xcb_get_input_focus_reply_t> focus(
                xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            if (!focus || focus->focus != own())
                return;
        }
        m_given = true;
        withServerTime(c, this, own(), [this](uint32_t time) {
            if (xcb_connection_t *c = connection())
                giveKeyboardTo(c, own(), m_owner, time);
        });
    }

    QWindow *m_window;
    uint32_t m_owner;
    bool m_mapped = false;
    bool m_given = false;
};

} // namespace

void NativeWindow::giveKeyboardBackOnceShown(uint32_t owner) {
    if (!onX11() || !connection() || !m_window->windowHandle())
        return;
    new KeyboardReturn(m_window->windowHandle(), owner);
}

void NativeWindow::setShownWithoutFocus(bool without) {
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, without);
    // Qt's X11 support reads the window's property when it maps it, and
    // then gives the window manager a user time of 0: no focus on mapping.
    if (QWindow *handle = m_window->windowHandle())
        handle->setProperty("_q_showWithoutActivating", without ? QVariant(true) : QVariant());
}
