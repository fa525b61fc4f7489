#pragma once
// Forcing a window to the front. GUI thread only.

#include "framework/result.h"
#include "framework/window.h"

namespace qm::platform {

// Restores the window when it is minimised, shows it, raises it above the other windows and
// makes it the active window (X11: _NET_ACTIVE_WINDOW, or the input focus without a window
// manager). Fails only when the window has no native window to act on.
Status bring_to_front(Window& window);

}  // namespace qm::platform
