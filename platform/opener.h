#pragma once
// Handing things to the desktop: a URL or a file to its default handler, and the desktop's
// notification settings. Programs are started with an argument vector (never a command
// interpreter) and not waited for; they outlive the caller. Any thread.

#include <memory>
#include <string>

#include "base/result.h"

namespace qm::platform {

class Opener {
public:
    virtual ~Opener() = default;
    // Hands `target` (a URL or a file path) as one argument to the default handler. The error
    // is the system's text when the handler cannot be started.
    virtual Status open(const std::string& target) = 0;
    // Starts the desktop's notification settings; an error when none can be started.
    virtual Status open_notification_settings() = 0;
};

// Linux: `xdg-open TARGET`; for the settings the first of gnome-control-center (notifications
// panel), systemsettings (kcm_notifications) and xfce4-notifyd-config found on PATH.
std::unique_ptr<Opener> make_desktop_opener();

}  // namespace qm::platform
