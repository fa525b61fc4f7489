// Bringing a window forward on X11. Qt's requestActivate sends _NET_ACTIVE_WINDOW to a window
// manager that supports it and sets the input focus directly where none runs.

#include "platform/foreground.h"

#include <QWindow>

namespace qm::platform {

Status bring_to_front(QWindow* window) {
    if (!window) return fail("window has no native handle");
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates((window->windowStates() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // Callers show their window first; this only covers one that is still hidden.
    if (!window->isVisible()) window->show();
    window->raise();
    window->requestActivate();
    return {};
}

}  // namespace qm::platform
