#pragma once
// Desktop entry files of the Linux backend (the toast sender's identity and the start at
// login): one "[Desktop Entry]" group, written whole and atomically. Any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/result.h"

namespace qm::platform {

// The Exec value for an argument vector, escaped per the Desktop Entry rules: each argument
// with a reserved character is double-quoted with `"`, "`", `$` and `\` backslash-escaped, "%"
// is doubled, and the whole value then gets the string escapes of the key file (`\\`, `\n`...).
std::string desktop_exec_value(const std::vector<std::string>& argv);

// A string value with the key file's escapes (`\\`, `\n`, `\t`, `\r`).
std::string desktop_string_value(std::string_view value);

class DesktopEntry {
public:
    // Adds `key` with a string value; keys are written in the order they were added.
    DesktopEntry& set(std::string key, std::string_view value);
    // Adds the Exec key for an argument vector.
    DesktopEntry& set_exec(const std::vector<std::string>& argv);

    std::string text() const;
    // Replaces `file` with the entry (a new file is readable by all), creating its folder.
    std::expected<void, WriteFailure> write(const std::filesystem::path& file) const;

private:
    std::vector<std::pair<std::string, std::string>> lines_;  // values already escaped
};

}  // namespace qm::platform
