#pragma once
// The permission set: which framework commands ("plugin:NAME|CMD") pages may call.
// Pure data and a pure check; any thread.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm {

struct PermissionSet {
    std::vector<std::string> windows;             // window labels the grant covers
    bool local_only = true;                       // only the application's own content
    std::set<std::string, std::less<>> commands;  // full names: "plugin:http|fetch"

    // Allowed when (command, window) is granted and the caller is the application's content;
    // otherwise "Command <name> not allowed by ACL".
    Status check(std::string_view command, std::string_view window, bool is_local) const;
};

// "plugin:http|fetch" -> {"http", "fetch"}; false when the name is not of that form.
bool split_plugin_command(std::string_view name, std::string_view& plugin, std::string_view& cmd);

}  // namespace qm
