#pragma once
// One running program per user, display and data folder. The first start claims a name that
// identifies the three; a later start with the same three hands over to it (the first shows its
// window) and ends. Linux: a name on the session bus with the org.freedesktop.Application
// interface, whose Activate method a later start calls.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qm::platform {

// What a later start passes on so the first may bring its window forward: the compositor's
// activation token (Wayland) and the startup-notification id (X11), each empty when unknown.
struct Activation {
    std::string activation_token;
    std::string startup_id;
};

// The display a program is shown on, as a key: "wayland:<name>" when `wayland_display` is set,
// else "x11:<host>:<number>" from `x_display` with its screen part dropped (":0.0" and ":0" are
// one display), else empty.
std::string display_key(std::string_view wayland_display, std::string_view x_display);

// The bus name claimed for `identifier` on `display` with `data_dir`: the identifier followed by
// one more element derived from both, a valid bus name for any input.
std::string instance_bus_name(std::string_view identifier, std::string_view display,
                              const std::filesystem::path& data_dir);

enum class InstanceRole {
    First,       // this process holds the name; `activated` runs on later starts
    HandedOver,  // another process holds it and has been asked to show its window
    Alone,       // no answer on the bus either way: this process runs without the name
};

struct InstanceClaim {
    InstanceRole role;
    std::string detail;  // Alone: why
};

// GUI thread, once the application object exists and before any window does. `activated` runs
// on the GUI thread for each later start while this process lives.
InstanceClaim claim_instance(std::string_view identifier, const std::filesystem::path& data_dir,
                             const Activation& own_start,
                             std::function<void(const Activation&)> activated);

}  // namespace qm::platform
