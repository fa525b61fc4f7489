/*
 * Writes whole files, either by replacing them through a temporary file and a rename or in place,
 * and removes temporaries that an interrupted replacement left behind. replace_file does the work
 * and reports the failing step with the system's error number. write_file_atomically turns that
 * report into display text. remove_stale_temporaries matches exactly the ".{name}.XXXXXX" names
 * that replace_file creates with mkstemp.
 */
#include "base/files.h"

#include "base/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

namespace qm {
std::expected<void, WriteFailure> replace_file(const std::filesystem::path& path,
                                               std::string_view bytes,
                                               std::filesystem::perms new_file_mode) {
    const auto failed = [](WriteFailure::Step step, int code) {
        return std::unexpected(WriteFailure{step, code});
    };
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    // An existing folder is no error; only a failed creation sets ec.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return failed(WriteFailure::Step::CreateFolder, ec.value());
    std::string name = ".";
    // For "/a/conf.toml" the template is "/a/.conf.toml.XXXXXX". Keeping it in the same folder
    // keeps the rename within one file system.
    name.append(path.filename().string()).append(".XXXXXX");
    std::string tmpl = (folder / name).string();
    // mkstemp fills in the X characters inside tmpl itself, so tmpl then holds the real name that
    // unlink and rename use. A failure here counts as Write.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return failed(WriteFailure::Step::Write, errno);
    // The flush comes before the rename, so the name never points at contents that are not yet on
    // disk.
    if (const int written = write_all(fd, bytes); written != 0 || ::fsync(fd) != 0) {
        // The error is taken before close and unlink can change errno: the write's own error if it
        // failed, otherwise the one fsync left.
        const int err = written != 0 ? written : errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return failed(WriteFailure::Step::Write, err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return failed(WriteFailure::Step::Write, err);
    }
    struct stat st{};
    // An existing file's permission bits, including setuid, setgid and sticky (07777), carry over
    // to the replacement; the file type bits are dropped.
    const mode_t mode =
        ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : static_cast<mode_t>(new_file_mode);
    ::chmod(tmpl.c_str(), mode);
    // rename swaps the name in one step, so a reader opens either the old file or the new one.
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return failed(WriteFailure::Step::Write, err);
    }
    // The rename itself reaches the disk with the folder's entry.
    const std::string dir_name = folder.empty() ? std::string(".") : folder.string();
    // A folder that cannot be opened or flushed leaves the result as it is; the new file is
    // already in place.
    if (const int dir = ::open(dir_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms new_file_mode) {
    auto replaced = replace_file(path, bytes, new_file_mode);
    if (replaced) return {};
    // Only a folder failure names the folder; every other failure names the file.
    if (replaced.error().step == WriteFailure::Step::CreateFolder)
        return fail("无法创建目录 " + path.parent_path().string() + ": " +
                    os_error_text(replaced.error().code));
    return fail("无法写入 " + path.string() + ": " + os_error_text(replaced.error().code));
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_TRUNC rewrites the existing inode, so links and mode survive. A newly created file gets
    // 0666 less the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(os_error_text(errno));
    // The descriptor is closed on this path, but the error reported is the write's.
    if (const int err = write_all(fd, bytes); err != 0) {
        ::close(fd);
        return fail(os_error_text(err));
    }
    // The close result is still checked, because a write that failed late can surface only here.
    if (::close(fd) != 0) return fail(os_error_text(errno));
    return {};
}

int remove_stale_temporaries(const std::filesystem::path& path) {
    // For "conf.toml" the prefix is ".conf.toml.", and only names exactly six characters longer
    // can match.
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code ec;
    std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(),
                                           ec);
    // A folder that cannot be listed counts as zero removals.
    if (ec) return 0;
    int removed = 0;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // mkstemp's six characters are letters and digits.
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; }))
            continue;
        // A directory or other non-regular entry with a matching name is left alone.
        if (!entry.is_regular_file(ec)) continue;
        // A removal that fails is not counted, and the scan goes on.
        if (std::filesystem::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

}  // namespace qm
