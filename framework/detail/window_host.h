#pragma once
// What a web-view window asks of the application that opened it. The application implements
// it; nothing in detail/ knows the application itself. GUI thread only, except run_on_main.

#include <functional>
#include <string>
#include <string_view>

#include "framework/invocation.h"

namespace qm {
class Window;
struct AppContext;
struct WindowEvent;
}  // namespace qm

namespace qm::detail {

class WindowHost {
public:
    virtual const AppContext& context() const = 0;
    // The window with this label, or null.
    virtual Window* window(std::string_view label) const = 0;
    // The full command path for one call of a page.
    virtual void dispatch(Invocation call) = 0;
    // Any thread: runs `fn` on the GUI thread (queued).
    virtual void run_on_main(std::function<void()> fn) = 0;
    // Window `label` loads a new document: the registrations of the one before go.
    virtual void page_changed(const std::string& label) = 0;
    // Hands one event of `window` to its handler.
    virtual void window_event(Window& window, WindowEvent& event) = 0;
    // The event loop has ended; the windows are going as part of the quit.
    virtual bool quitting() const = 0;

protected:
    ~WindowHost() = default;
};

}  // namespace qm::detail
