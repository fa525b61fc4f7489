#pragma once
// One running program per user, display and data folder. The first start claims a name that
// identifies the three; a later start with the same three hands over to it (the first shows its
// window) and ends, or, when it is a newly installed version, asks the first to end and takes
// its place. Linux: a name on the session bus with the org.freedesktop.Application interface,
// whose Activate method a later start calls.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qm::platform {

// What a later start passes on so the first may bring its window forward: the compositor's
// activation token (Wayland) and the startup-notification id (X11), each empty when unknown.
// `replace`: the start is a newly installed version, and the first ends to make way for it.
struct Activation {
    std::string activation_token;
    std::string startup_id;
    bool replace = false;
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
    First,        // this process holds the name; `activated` runs on later starts
    HandedOver,   // another process holds it and has been asked to show its window
    Alone,        // no answer on the bus either way: this process runs without the name
    NotReplaced,  // `replace`: the holder was asked to end but still holds the name
};

struct InstanceClaim {
    InstanceRole role;
    std::string detail;  // Alone and NotReplaced: why
};

// How long a start with `replace` waits for the holder to end and free the name.
inline constexpr std::chrono::seconds kReplaceWait{15};

// GUI thread, once the application object exists and before any window does. `activated` runs
// on the GUI thread for each later start while this process lives. With `own_start.replace` a
// holder is asked to end instead, and this process becomes First once the name is free, or
// NotReplaced when the holder still has it after kReplaceWait.
InstanceClaim claim_instance(std::string_view identifier, const std::filesystem::path& data_dir,
                             const Activation& own_start,
                             std::function<void(const Activation&)> activated);

}  // namespace qm::platform
