#pragma once
// Whether the desktop shows the program's tray icon at all. GUI thread only, once the
// application object exists.

#include <functional>
#include <memory>

namespace qm::platform {

// Linux: a StatusNotifierWatcher on the session bus with a host registered, or an owner of the
// X11 selection _NET_SYSTEM_TRAY_S<screen>. The tray icon registers with the kind of host there
// is when the icon is made (a watcher's host if one is registered, else the X11 tray), so the
// watch is made right before the icon and follows that kind from then on.
class TrayHostWatch {
public:
    // Looks now, then keeps watching; `changed` runs on the GUI thread with each new answer.
    explicit TrayHostWatch(std::function<void(bool present)> changed);
    ~TrayHostWatch();
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

    bool present() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace qm::platform
