/*
 * Checks a command against a permission set, and splits a name of the form "plugin:NAME|CMD" into
 * its two parts.
 */
#include "framework/permissions.h"

#include <algorithm>

namespace qm {

Status PermissionSet::check(std::string_view command, std::string_view window,
                            bool is_local) const {
    const bool window_ok = std::ranges::find(windows, window) != windows.end();
    const bool local_ok = is_local || !local_only;
    if (window_ok && local_ok && commands.contains(command)) return {};
    return fail("Command " + std::string(command) + " not allowed by ACL");
}

bool split_plugin_command(std::string_view name, std::string_view& plugin, std::string_view& cmd) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    const size_t bar = name.find('|');
    // A missing bar, an empty plugin name or an empty command fails: "plugin:|x" and
    // "plugin:http|" both give false.
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return false;
    plugin = name.substr(0, bar);
    cmd = name.substr(bar + 1);
    // A second bar, as in "plugin:a|b|c", gives false, though `plugin` and `cmd` have already been
    // written.
    return cmd.find('|') == std::string_view::npos;
}

}  // namespace qm
