#pragma once
// Forcing a window to the front. GUI thread only.

#include "base/result.h"

class QWindow;

namespace qm::platform {

// Restores the window when it is minimised, shows it, raises it above the other windows and
// makes it the active window (X11: _NET_ACTIVE_WINDOW, or the input focus without a window
// manager). Fails only when there is no native window to act on (null).
Status bring_to_front(QWindow* window);

}  // namespace qm::platform
