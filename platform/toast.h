#pragma once
// System toasts and the identity they are sent under (Windows: WinRT toasts and the
// AppUserModelID; Linux: freedesktop Notifications on the session bus and a desktop entry).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"

namespace qm::platform {

enum class ToastResponse { Activated, Dismissed };

// The one response of one shown toast. Any thread: the service sends or closes it (the first
// call wins, later ones are ignored); one waiter receives it.
class ToastChannel {
public:
    // `activation_token`: what the desktop handed over with a click to bring the window forward
    // (an xdg-activation token or an X11 startup id), empty when nothing.
    void send(ToastResponse response, std::string activation_token = {});
    void close();
    // Blocks until the response arrives; none when the service gave the toast up.
    std::optional<ToastResponse> receive();
    // Runs `handler` once with the response (none when given up): on the thread that sends or
    // closes, or at once when that has happened. No thread waits for it.
    void on_response(std::function<void(std::optional<ToastResponse>)> handler);
    // The token sent with the response; empty before it or when none came.
    std::string activation_token();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<ToastResponse> response_;
    std::string activation_token_;
    bool done_ = false;
    std::function<void(std::optional<ToastResponse>)> handler_;
};

struct Toast {
    std::string title;
    std::string body;
    // The application identifier it is sent under, which names the desktop entry whose name and
    // icon the toast carries; none: the service's default sender.
    std::optional<std::string> sender;
};

class ToastService {
public:
    using Shown = std::function<void(Result<std::shared_ptr<ToastChannel>>)>;
    virtual ~ToastService() = default;
    // GUI thread. Shows the toast at the highest urgency, silent, clickable. `shown` runs once on
    // the GUI thread, never inside show(): with the toast's channel, or with the error's text.
    virtual void show(Toast toast, Shown shown) = 0;
};

// GUI thread; the service lives until the process ends.
std::unique_ptr<ToastService> make_toast_service();

// The process's application identity (Windows: SetCurrentProcessExplicitAppUserModelID).
// Returns 0 or a failing HRESULT.
class ProcessIdentity {
public:
    virtual ~ProcessIdentity() = default;
    virtual std::uint32_t set_app_id(const std::string& app_id, const std::string& display_name,
                                     const std::string& exe_path) = 0;
};

// Linux: the desktop file name of the application and a desktop entry named after the
// identifier in $XDG_DATA_HOME/applications, which is how notification servers and the dash know
// the sender, with the program's icon written beside it under $XDG_DATA_HOME/icons.
// With `entry_installed` the program's own installed entry (and icon) is that entry and none is
// written: one in $XDG_DATA_HOME would take the installed menu entry's place.
std::unique_ptr<ProcessIdentity> make_process_identity(bool entry_installed = false);

}  // namespace qm::platform
