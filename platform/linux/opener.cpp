// The desktop opener on Linux: programs started with an argument vector (start_child), so a
// URL or a path is always one argument and never read by a shell. A reaper thread collects each
// child's exit without the caller waiting for it and reports how it ended to whoever asked.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/child.h"
#include "base/fd.h"
#include "base/log.h"
#include "platform/opener.h"

namespace qm::platform {
namespace {

constexpr std::string_view kTarget = "platform::opener";

// What xdg-open's exit statuses mean, as its manual gives them.
std::string_view xdg_open_failure(int status) {
    switch (status) {
        case 1: return "error in command line syntax";
        case 2: return "one of the files passed on the command line did not exist";
        case 3: return "a required tool could not be found";
        case 4: return "the action failed";
        default: return "unknown failure";
    }
}

// How a child that `waitpid` reported with `status` ended.
Status ended_as(const std::string& program, int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFSIGNALED(status))
        return fail(program + " was ended by signal " + std::to_string(WTERMSIG(status)));
    const int code = WEXITSTATUS(status);
    std::string text = program + " failed with exit status " + std::to_string(code);
    if (program == "xdg-open") text += " (" + std::string(xdg_open_failure(code)) + ")";
    return fail(std::move(text));
}

// Starts `argv` (argv[0] looked up on PATH) and returns once it runs; `ended` hears how it
// ended.
Status spawn_detached(std::vector<std::string> argv, HandlerEnded ended = {}) {
    const auto started = start_child(argv);
    if (!started) return fail(os_error_text(started.error()));
    const pid_t pid = *started;

    try {
        std::thread([pid, program = argv.front(), ended = std::move(ended)] {
            int status = 0;
            const pid_t rc = retry_on_eintr([&] { return ::waitpid(pid, &status, 0); });
            if (!ended) return;
            ended(rc < 0 ? fail(os_error_text(errno)) : ended_as(program, status));
        }).detach();
    } catch (const std::system_error& e) {
        // The child runs all the same; it stays a zombie until the host ends.
        log::warn(kTarget, "failed to spawn thread: {}", e.what());
    }
    return {};
}

bool executable_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        const std::string candidate =
            (dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(name);
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// The desktops' notification settings, each with the name XDG_CURRENT_DESKTOP gives its
// desktop. Outside its own desktop a program may end at once without showing anything.
struct SettingsProgram {
    std::string_view desktop;
    std::vector<std::string> argv;
};

const std::array<SettingsProgram, 3>& settings_programs() {
    static const std::array<SettingsProgram, 3> programs{{
        {"GNOME", {"gnome-control-center", "notifications"}},
        {"KDE", {"systemsettings", "kcm_notifications"}},
        {"XFCE", {"xfce4-notifyd-config"}},
    }};
    return programs;
}

// The running desktop's settings program when it is on PATH; XDG_CURRENT_DESKTOP is a
// colon-separated list, most specific first ("ubuntu:GNOME").
const SettingsProgram* program_of_running_desktop() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    if (!current) return nullptr;
    std::string_view rest(current);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view name = rest.substr(0, colon);
        for (const auto& p : settings_programs())
            if (p.desktop == name && executable_on_path(p.argv.front())) return &p;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return nullptr;
}

class DesktopOpener : public Opener {
public:
    Status open(const std::string& target, HandlerEnded ended) override {
        return spawn_detached({"xdg-open", target}, std::move(ended));
    }

    Status open_notification_settings() override {
        if (const SettingsProgram* own = program_of_running_desktop())
            return spawn_detached(own->argv);
        for (const auto& p : settings_programs())
            if (executable_on_path(p.argv.front())) return spawn_detached(p.argv);
        return fail(
            "no notification settings program found on PATH (gnome-control-center, "
            "systemsettings, xfce4-notifyd-config)");
    }
};

}  // namespace

std::unique_ptr<Opener> make_desktop_opener() { return std::make_unique<DesktopOpener>(); }

}  // namespace qm::platform
