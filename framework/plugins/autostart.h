#pragma once
// The "autostart" facility: is_enabled, enable and disable of a start at login through the
// XDG autostart entry "$XDG_CONFIG_HOME/autostart/<identifier>.desktop" (XDG_CONFIG_HOME
// defaults to ~/.config). GUI thread only.

#include <filesystem>
#include <string>
#include <vector>

#include "framework/plugin.h"

namespace qm {

// The Exec value for an argument vector, escaped per the Desktop Entry rules: each argument
// with a reserved character is double-quoted with `"`, "`", `$` and `\` backslash-escaped, "%"
// is doubled, and the whole value then gets the string escapes of the key file (`\\`, `\n`...).
std::string desktop_exec_value(const std::vector<std::string>& argv);

class AutostartPlugin : public Plugin {
public:
    std::string_view name() const override { return "autostart"; }
    bool handle(App& app, std::string_view command, Invocation& call) override;

    // Where the entry lives, or an error when no home or config folder is known.
    static Result<std::filesystem::path> entry_path(const std::string& identifier);
};

}  // namespace qm
