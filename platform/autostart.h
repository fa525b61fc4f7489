#pragma once
// Starting the application at the user's login. Any single thread at a time.
// Linux: the XDG autostart entry "$XDG_CONFIG_HOME/autostart/<identifier>.desktop"
// (XDG_CONFIG_HOME defaults to ~/.config; a relative value is ignored).

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::platform {

// Where the entry of `identifier` lives, or "无法确定配置目录" when no home or config folder is
// known.
Result<std::filesystem::path> autostart_entry_path(std::string_view identifier);

Result<bool> autostart_enabled(std::string_view identifier);
// Starts `executable` (no arguments) at login under the name `display_name`.
Status enable_autostart(std::string_view identifier, std::string_view display_name,
                        const std::string& executable);
// Disabling what is not enabled is no error.
Status disable_autostart(std::string_view identifier);

}  // namespace qm::platform
