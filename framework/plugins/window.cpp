/*
 * Answers three state queries about the window the call came from. An unknown window or any other
 * command returns false, so the call counts as unhandled.
 */
#include "framework/plugins/window.h"

#include "framework/app.h"
#include "framework/window.h"

namespace qm {

bool WindowPlugin::handle(App& app, std::string_view command, Invocation& call) {
    Window* w = app.window(call.window);
    if (!w) return false;
    if (command == "is_minimized") {
        call.responder.resolve(w->is_minimized());
        return true;
    }
    if (command == "is_focused") {
        call.responder.resolve(w->is_focused());
        return true;
    }
    if (command == "is_visible") {
        call.responder.resolve(w->is_visible());
        return true;
    }
    return false;
}

}  // namespace qm
