#pragma once
// Where the running program lives: the build tree, an installed prefix (a package's /usr, a
// `cmake --install` prefix), or a version folder of the per-user installer. Plain C++, any
// thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace qm {

struct InstallLayout {
    // The executable is <prefix>/bin/<name> and <prefix>/share/quenmar is a folder.
    bool installed = false;
    // Installed by the per-user installer into <base>/opt/quenmar/<version>/, started
    // through <base>/bin/quenmar.
    bool per_user = false;
    // Where read-only files shipped with the program are: share/quenmar of an installed
    // program, the executable's folder otherwise.
    std::filesystem::path resource_dir;
    // What a menu entry or the start at login starts: the per-user installer's link, which
    // always names the current version, or the executable itself.
    std::filesystem::path launcher;
};

InstallLayout install_layout(const std::filesystem::path& executable);

// Whether the package `name` installed `executable`, as the package manager's query tool
// (dpkg-query, looked up on PATH) answers. No such tool, or no answer: false. Blocks while the
// tool runs; any thread.
bool installed_by_package(const std::filesystem::path& executable, std::string_view name);

}  // namespace qm
