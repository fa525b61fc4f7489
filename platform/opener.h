#pragma once
// Handing things to the desktop: a URL or a file to its default handler, and the desktop's
// notification settings. Programs are started with an argument vector (never a command
// interpreter) and the environment the host was started with; they outlive the caller. Any
// thread.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace qm::platform {

// How a started handler ended: no error for a successful exit, else a text of its exit status.
// Runs once, on a thread of the opener.
using HandlerEnded = std::function<void(Status ended)>;

class Opener {
public:
    virtual ~Opener() = default;
    // Hands `target` (a URL or a file path) as one argument to the default handler and returns
    // once it runs; `ended`, when given, hears how it ended. The error is the system's text
    // when the handler cannot be started (`ended` is then not called).
    virtual Status open(const std::string& target, HandlerEnded ended = {}) = 0;
    // Starts the desktop's notification settings; an error when none can be started.
    virtual Status open_notification_settings() = 0;

    // `open`, then waits up to `within` for the handler: its error when it cannot start or
    // ends unsuccessfully in that time; none when it ended successfully or still runs.
    Status open_and_wait(const std::string& target, std::chrono::milliseconds within);
};

// Linux: `xdg-open TARGET`; for the settings the program of the running desktop
// (XDG_CURRENT_DESKTOP: GNOME, KDE, XFCE) when it is on PATH, else the first of
// gnome-control-center (notifications panel), systemsettings (kcm_notifications) and
// xfce4-notifyd-config found on PATH.
std::unique_ptr<Opener> make_desktop_opener();

}  // namespace qm::platform
