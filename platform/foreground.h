#pragma once
// Forcing a window to the front. GUI thread only, except where a function says otherwise.

#include <functional>
#include <string_view>

#include "base/result.h"

class QWindow;

namespace qm::platform {

// Before the application object exists (any thread, nothing else running yet): on a Wayland
// session where Xwayland is at hand and the user chose no platform (QT_QPA_PLATFORM), the
// program runs as an X11 client. A native Wayland window comes forward only with an activation
// token, and not every desktop hands one over with a toast click; an X11 window comes forward
// with a timestamp, which the program always has.
void choose_window_system();

// Restores the window when it is minimised, shows it, raises it above the other windows and
// asks the window manager to make it the active window. `activation_token` is what the desktop
// handed over with the user's request, empty when nothing: on Wayland an xdg-activation token
// (without one a native Wayland window cannot be brought forward), on X11 a startup id, whose
// "_TIME<n>" is the time of the user's action (without one the X server's current time is
// used; the request never carries the time 0).
// `settled` runs once, later, on the GUI thread: true when the window became the active window,
// false when the window manager did not make it so within a second (a refused activation, or a
// desktop that offers no way). Fails only when there is no native window to act on (null); then
// `settled` never runs.
Status bring_to_front(QWindow* window, std::string_view activation_token,
                      std::function<void(bool active)> settled);

// Asks the window manager to make the visible window the active one, as bring_to_front does,
// without waiting for the answer. For a plain focus request.
void request_activation(QWindow* window, std::string_view activation_token = {});

// The timestamp a startup id names ("..._TIME<n>", n a decimal X server time other than 0);
// 0 when it names none. Any thread.
unsigned long startup_id_time(std::string_view startup_id);

}  // namespace qm::platform
