#pragma once
// Minimising a window through the window manager. GUI thread only.

#include "base/result.h"

class QWindow;

namespace qm::platform {

// Asks the window manager to iconify the window (X11: the ICCCM WM_CHANGE_STATE message), so
// the window's state follows only what the window manager reports, as it does for its own
// minimise button. Fails where there is no X11 window to ask about (the caller then minimises
// through the toolkit).
Status iconify(QWindow* window);

}  // namespace qm::platform
