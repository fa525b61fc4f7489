// Bringing a window forward on X11. Qt's activateWindow sends _NET_ACTIVE_WINDOW to a window
// manager that supports it and sets the input focus directly where none runs.

#include <QWidget>
#include <QWindow>

#include "platform/foreground.h"

namespace qm::platform {

Status bring_to_front(Window& window) {
    auto* widget = dynamic_cast<QWidget*>(&window);
    if (!widget || !widget->windowHandle()) return fail("window has no native handle");
    if (widget->isMinimized())
        widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    widget->show();
    widget->raise();
    widget->activateWindow();
    return {};
}

}  // namespace qm::platform
