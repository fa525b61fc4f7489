/*
 * Builds the two parts of the single-instance bus name. display_key makes every screen of one X
 * display give the same key, and the Wayland display takes precedence. instance_bus_name hashes
 * that key together with the data folder into one extra element.
 */
#include "platform/single_instance.h"

#include <fmt/format.h>

#include <cstdint>

namespace qm::platform {

std::string display_key(std::string_view wayland_display, std::string_view x_display) {
    if (!wayland_display.empty()) return "wayland:" + std::string(wayland_display);
    if (x_display.empty()) return {};
    // host:number[.screen]; the host may itself hold colons (an IPv6 address).
    std::string_view display = x_display;
    // The last colon separates host from display number. For "::1:0.0" the colon found is the one
    // at index 3, the dot is cut off, and the key is "x11:::1:0".
    const auto colon = display.rfind(':');
    if (colon != std::string_view::npos) {
        const auto dot = display.find('.', colon);
        if (dot != std::string_view::npos) display = display.substr(0, dot);
    }
    return "x11:" + std::string(display);
}

std::string instance_bus_name(std::string_view identifier, std::string_view display,
                              const std::filesystem::path& data_dir) {
    // FNV-1a over both parts with a separator no path or display holds.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto mix = [&hash](std::string_view text) {
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 0x100000001b3ULL;
        }
    };
    mix(display);
    // A NUL byte goes between the two parts, so ("ab", "c") and ("a", "bc") hash differently.
    mix(std::string_view("\0", 1));
    std::filesystem::path dir = data_dir.lexically_normal();
    // Normalising keeps a trailing separator as an empty filename, so "a/b/" would hash
    // differently from "a/b". Dropping it makes both spellings give one name. A bare root such as
    // "/" has no relative path and is kept.
    if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();  // "a/b/"
    mix(dir.string());
    // The hash is zero-padded to 16 hex digits behind a letter, so the added element is always 17
    // characters whatever the inputs were.
    return std::string(identifier) + "." + fmt::format("i{:016x}", hash);
}

}  // namespace qm::platform
