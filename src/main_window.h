#pragma once
// The main window: the web-view window labelled "main". GUI thread only.

#include "framework/app.h"

namespace quenmar {

// The main window, or null when there is none.
qm::Window* get_main_window(qm::App& app);

// Shows the main window and gives it the keyboard focus; a failed show skips the focus. No main
// window is no error. Callers that only serve the user's view ignore the result.
qm::Status show_main_window(qm::App& app);

// The forced bring-to-front of a toast click: show, un-minimise, raise and activate, focus.
// Serves only the user's view, so failures are ignored; a window the platform cannot force is
// still focused the plain way.
void bring_main_window_to_front(qm::App& app);

}  // namespace quenmar
