/*
 * Start at login works through an XDG autostart desktop entry named after the identifier in the
 * user's config folder. Whether it is on is only whether that file exists. Enabling writes the
 * whole entry through DesktopEntry, and disabling deletes the file.
 */
#include "platform/autostart.h"

#include <cstdlib>

#include "platform/linux/desktop_entry.h"

namespace qm::platform {

Result<std::filesystem::path> autostart_entry_path(std::string_view identifier) {
    std::filesystem::path base;
    // XDG_CONFIG_HOME counts only when it is absolute; an empty or relative value falls back to
    // HOME. For example, with it unset, HOME=/home/u and "com.x.app", the result is
    // /home/u/.config/autostart/com.x.app.desktop.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        return fail("无法确定配置目录");
    return base / "autostart" / (std::string(identifier) + ".desktop");
}

Result<bool> autostart_enabled(std::string_view identifier) {
    auto path = autostart_entry_path(identifier);
    if (!path) return std::unexpected(path.error());
    std::error_code ec;
    // The error code is dropped, so a path that cannot be examined reads as disabled rather than
    // failing.
    return std::filesystem::is_regular_file(*path, ec);
}

Status enable_autostart(std::string_view identifier, std::string_view display_name,
                        const std::string& executable) {
    auto path = autostart_entry_path(identifier);
    if (!path) return std::unexpected(path.error());
    DesktopEntry entry;
    entry.set("Type", "Application")
        .set("Version", "1.0")
        .set("Name", display_name)
        .set_exec({executable})
        .set("Terminal", "false")
        .set("X-GNOME-Autostart-enabled", "true");
    auto written = entry.write(*path);
    if (written) return {};
    // Only a folder that could not be created yields the system's text; any other write failure
    // names the path.
    if (written.error().step == WriteFailure::Step::CreateFolder)
        return fail(os_error_text(written.error().code));
    return fail("无法写入自启动项: " + path->string());
}

Status disable_autostart(std::string_view identifier) {
    auto path = autostart_entry_path(identifier);
    if (!path) return std::unexpected(path.error());
    std::error_code ec;
    // remove gives false without an error when the file is already gone, so disabling twice
    // succeeds.
    if (!std::filesystem::remove(*path, ec) && ec)
        return fail(os_error_text(ec.message(), ec.value()));
    return {};
}

}  // namespace qm::platform
