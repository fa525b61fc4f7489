#pragma once
// A web-view window of the application. GUI thread only. Web-engine types and the window's
// concrete class stay inside framework/detail/.

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

class QWindow;

namespace qm {

class App;
struct WindowConfig;

enum class UserAttention { Critical, Informational };

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused };

struct WindowEvent {
    WindowEventKind kind;
    // CloseRequested only: keep the window open.
    void prevent_close() { close_prevented = true; }
    bool close_prevented = false;
};

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;

    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status set_focus() = 0;
    virtual Status unminimize() = 0;
    // Iconifies the window: it stays in the task bar and the overview.
    virtual Status minimize() = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_focused() const = 0;

    // Marks the window as wanting the user (X11: the urgency hint) unless it is active:
    // Critical until it is activated, Informational for a short time.
    virtual Status request_user_attention(UserAttention kind) = 0;

    // The native window for platform services, or null while there is none.
    virtual QWindow* native_window() const = 0;

    // The URL of the top-level document, as text.
    virtual std::string url() const = 0;
};

}  // namespace qm
