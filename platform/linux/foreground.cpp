// Bringing a window forward on X11 and Wayland.
//
// X11: the window manager is asked with _NET_ACTIVE_WINDOW (the input focus is set directly where
// none runs), always with a real timestamp: the one of the user's action when the desktop gave
// it, else the X server's current time. Qt's own requestActivate uses the time of the last event
// it saw, which is 0 before any input reached the program, and window managers refuse or
// complain about such a request.
// Wayland: Qt's Wayland plugin sends an xdg_activation_v1 request with the token it finds in
// XDG_ACTIVATION_TOKEN when the window asks to be activated.
// Either way the window manager decides; whether the window came forward is read from what it
// did, never assumed.

#include "platform/foreground.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kActivationWait = 1000ms;
// A window just shown is mapped by the window manager (configured by the compositor) a little
// later; an activation request for a window it does not manage yet would be dropped.
constexpr auto kMapWait = 1000ms;
constexpr auto kMapPoll = 20ms;

bool on_x11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
bool on_wayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

xcb_connection_t* qt_connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// The X server's current time, read from the answer to a property change on a window of a
// connection of its own (Qt's connection hands its events to Qt). 0 when the server cannot be
// reached.
xcb_timestamp_t server_time() {
    static xcb_connection_t* conn = nullptr;
    static xcb_window_t probe = XCB_NONE;
    if (!conn) {
        int screen_number = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return 0;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(c);
            return 0;
        }
        probe = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, it.data->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        conn = c;
    }
    // Appending nothing changes nothing but still yields a PropertyNotify with the time.
    xcb_change_property(conn, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(conn);
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window == probe) return notify->time;
    }
    // The connection broke; a later call opens a new one.
    xcb_disconnect(conn);
    conn = nullptr;
    return 0;
}

bool wm_supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t supported = intern(c, "_NET_SUPPORTED");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < n; ++i)
        if (atoms[i] == wanted) return true;
    return false;
}

void activate_x11(QWindow* window, std::string_view startup_id) {
    xcb_connection_t* c = qt_connection();
    if (!c) return;
    const auto win = static_cast<xcb_window_t>(window->winId());
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr), &std::free);
    if (!tree) return;
    xcb_timestamp_t time = startup_id_time(startup_id);
    if (time == 0) time = server_time();
    if (time == 0) return;  // no X server to ask
    const xcb_atom_t active = intern(c, "_NET_ACTIVE_WINDOW");
    if (active != XCB_ATOM_NONE && wm_supports(c, tree->root, active)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = win;
        event.type = active;
        event.data.data32[0] = 1;  // the request comes from an application
        event.data.data32[1] = time;
        event.data.data32[2] = XCB_NONE;
        xcb_send_event(c, 0, tree->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, win, time);
    }
    xcb_flush(c);
}

void activate_now(QWindow* window, std::string_view token) {
    if (on_x11()) {
        activate_x11(window, token);
        return;
    }
    // Qt's Wayland plugin takes the token from here (and clears it) when it asks the compositor.
    if (on_wayland() && !token.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray(token.data(), qsizetype(token.size())));
    window->requestActivate();
}

// Runs `fn` once the window is on screen (X11: mapped by the window manager; Wayland: configured
// by the compositor), or after kMapWait at the latest.
void when_mapped(QWindow* window, std::function<void()> fn) {
    if (window->isExposed()) {
        fn();
        return;
    }
    auto* timer = new QTimer(window);
    timer->setInterval(kMapPoll);
    const auto deadline = std::chrono::steady_clock::now() + kMapWait;
    QObject::connect(timer, &QTimer::timeout, window,
                     [timer, window, deadline, fn = std::move(fn)] {
                         if (!window->isExposed() && std::chrono::steady_clock::now() < deadline)
                             return;
                         timer->stop();
                         timer->deleteLater();
                         fn();
                     });
    timer->start();
}

// Calls `settled` once: true when the window is or becomes active within kActivationWait.
void watch_activation(QWindow* window, std::function<void(bool)> settled) {
    if (window->isActive()) {
        QTimer::singleShot(0, window, [settled = std::move(settled)] { settled(true); });
        return;
    }
    auto* watcher = new QObject(window);
    auto done = std::make_shared<std::function<void(bool)>>(std::move(settled));
    auto finish = [watcher, done](bool active) {
        if (!*done) return;
        auto call = std::move(*done);
        *done = nullptr;
        watcher->deleteLater();
        call(active);
    };
    QObject::connect(window, &QWindow::activeChanged, watcher, [window, finish] {
        if (window->isActive()) finish(true);
    });
    QTimer::singleShot(kActivationWait, watcher, [window, finish] { finish(window->isActive()); });
}

}  // namespace

void choose_window_system() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    const bool wayland_session =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (wayland_session && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

unsigned long startup_id_time(std::string_view startup_id) {
    const auto at = startup_id.rfind("_TIME");
    if (at == std::string_view::npos) return 0;
    const std::string_view digits = startup_id.substr(at + 5);
    unsigned long time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
    // An X timestamp is 32 bits wide.
    return time <= 0xFFFFFFFFul ? time : 0;
}

void request_activation(QWindow* window, std::string_view activation_token) {
    if (!window) return;
    QPointer<QWindow> guard(window);
    when_mapped(window, [guard, token = std::string(activation_token)] {
        if (guard) activate_now(guard, token);
    });
}

Status bring_to_front(QWindow* window, std::string_view activation_token,
                      std::function<void(bool active)> settled) {
    if (!window) return fail("window has no native handle");
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    // Callers show their window first; this only covers one that is still hidden.
    if (!window->isVisible()) window->show();
    window->raise();
    QPointer<QWindow> guard(window);
    when_mapped(window, [guard, token = std::string(activation_token),
                         settled = std::move(settled)]() mutable {
        if (!guard) return;
        activate_now(guard, token);
        watch_activation(guard, std::move(settled));
    });
    return {};
}

}  // namespace qm::platform
