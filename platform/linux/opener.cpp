// The desktop opener on Linux: programs started with posix_spawnp and an argument vector, so a
// URL or a path is always one argument and never read by a shell. A reaper thread collects each
// child's exit without the caller waiting for it.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/opener.h"

extern char** environ;

namespace qm::platform {
namespace {

constexpr std::string_view kTarget = "platform::opener";

// Starts `argv` (argv[0] looked up on PATH) and returns once it runs.
Status spawn_detached(std::vector<std::string> argv) {
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (auto& word : argv) raw.push_back(word.data());
    raw.push_back(nullptr);

    // The started program gets default signal handling and an empty mask, not the host's.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, raw[0], nullptr, &attr, raw.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));

    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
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

class DesktopOpener : public Opener {
public:
    Status open(const std::string& target) override { return spawn_detached({"xdg-open", target}); }

    Status open_notification_settings() override {
        static const std::array<std::vector<std::string>, 3> kSettings{{
            {"gnome-control-center", "notifications"},
            {"systemsettings", "kcm_notifications"},
            {"xfce4-notifyd-config"},
        }};
        for (const auto& argv : kSettings)
            if (executable_on_path(argv.front())) return spawn_detached(argv);
        return fail(
            "no notification settings program found on PATH (gnome-control-center, "
            "systemsettings, xfce4-notifyd-config)");
    }
};

}  // namespace

std::unique_ptr<Opener> make_desktop_opener() { return std::make_unique<DesktopOpener>(); }

}  // namespace qm::platform
