// Iconifying on X11 with the ICCCM client message. The toolkit's own minimise remembers that it
// asked, and a window the window manager restores later is then taken for minimised again once
// it is hidden: shown again, it would open iconified.

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/iconify.h"

namespace qm::platform {

Status iconify(QWindow* window) {
    if (!window) return fail("window has no native handle");
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return fail("no X11 connection");
    xcb_connection_t* c = x11->connection();
    static constexpr std::string_view kName = "WM_CHANGE_STATE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, kName.size(), kName.data()), nullptr);
    if (!atom) return fail("WM_CHANGE_STATE unknown to the X server");
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom->atom;
    event.data.data32[0] = 3;  // IconicState
    std::free(atom);
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return {};
}

}  // namespace qm::platform
