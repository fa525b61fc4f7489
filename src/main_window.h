#pragma once
// The main window: the web-view window labelled "main". GUI thread only.

#include <string_view>

#include "framework/app.h"

namespace quenmar {

// The main window, or null when there is none.
qm::Window* get_main_window(qm::App& app);

// Shows the main window and gives it the keyboard focus; a failed show skips the focus. No main
// window is no error. Callers that only serve the user's view ignore the result.
qm::Status show_main_window(qm::App& app);

// The bring-to-front of a user's request from outside the window (a toast click, a second
// start): show, un-minimise, raise and ask the window manager to activate it, with the
// `activation_token` the desktop handed over with the request (empty: none; see
// qm::platform::bring_to_front). Logs whether the window really came forward once the window
// manager answered; a refused activation is left as the window manager decided. Serves only the
// user's view, so failures are ignored; a window the platform cannot force is still focused the
// plain way.
void bring_main_window_to_front(qm::App& app, std::string_view activation_token = {});

}  // namespace quenmar
