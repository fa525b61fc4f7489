/*
 * Works out from the executable's path where the program is installed, and asks dpkg-query whether
 * a given package owns it. install_layout only inspects paths and checks that one directory
 * exists. installed_by_package runs dpkg-query with its output going into a pipe, reads all of
 * that output, reaps the child and then parses the lines.
 */
#include "base/install_layout.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

#include "base/child.h"
#include "base/fd.h"

namespace qm {

InstallLayout install_layout(const std::filesystem::path& executable) {
    namespace fs = std::filesystem;
    // The defaults describe a build tree: resources next to the executable, which is also its own
    // launcher.
    InstallLayout layout;
    const fs::path dir = executable.parent_path();
    layout.resource_dir = dir;
    layout.launcher = executable;
    // For example, /usr/bin/quenmar gives the prefix /usr and the resources /usr/share/quenmar.
    if (dir.filename() != "bin") return layout;
    const fs::path prefix = dir.parent_path();
    std::error_code ec;
    if (!fs::is_directory(prefix / "share" / "quenmar", ec)) return layout;
    layout.installed = true;
    layout.resource_dir = prefix / "share" / "quenmar";
    const fs::path versions = prefix.parent_path();
    // For <base>/opt/quenmar/<v>/bin/quenmar, versions is <base>/opt/quenmar, so the launcher
    // becomes <base>/bin/quenmar.
    if (versions.filename() == "quenmar" && versions.parent_path().filename() == "opt") {
        layout.per_user = true;
        layout.launcher = versions.parent_path().parent_path() / "bin" / "quenmar";
    }
    return layout;
}

bool installed_by_package(const std::filesystem::path& executable, std::string_view name) {
    std::array<int, 2> pipe_fds{};
    // Both ends are close-on-exec; the child receives the write end only through the dup2 onto its
    // descriptor 1.
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) return false;
    UniqueFd read_end(pipe_fds[0]);
    UniqueFd write_end(pipe_fds[1]);
    const std::string path = executable.string();
    const auto started = start_child({"dpkg-query", "--search", path},
                                     {.in = kChildNull, .out = write_end.get(), .err = kChildNull});
    (void)write_end.close();
    if (!started) return false;
    const pid_t pid = *started;
    std::string out;
    std::array<char, 4096> buf{};
    for (;;) {
        const ssize_t n =
            retry_on_eintr([&] { return ::read(read_end.get(), buf.data(), buf.size()); });
        // End of file or a read error ends the loop; the output is parsed only if the tool then
        // exits with status 0.
        if (n <= 0) break;
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    int status = 0;
    // The child is reaped only after its output is drained; waiting first could block forever if
    // it filled the pipe.
    if (retry_on_eintr([&] { return ::waitpid(pid, &status, 0); }) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    // One line per match: "pkg[:arch][, pkg[:arch]...]: path". The search takes patterns, so
    // only a line that names the path itself counts.
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string_view line(out.data() + start, end - start);
        // On a last line without a line feed, start passes out.size() and the loop ends.
        start = end + 1;
        // "quenmar:amd64, other: /usr/bin/quenmar" splits into the owners before the last ": " and
        // the path after it.
        const auto sep = line.rfind(": ");
        if (sep == std::string_view::npos || line.substr(sep + 2) != path) continue;
        std::string_view owners = line.substr(0, sep);
        while (!owners.empty()) {
            const auto comma = owners.find(", ");
            std::string_view owner = owners.substr(0, comma);
            owners =
                comma == std::string_view::npos ? std::string_view() : owners.substr(comma + 2);
            // The architecture suffix is dropped, so "quenmar:amd64" compares as "quenmar".
            if (owner.substr(0, owner.find(':')) == name) return true;
        }
    }
    return false;
}

}  // namespace qm
