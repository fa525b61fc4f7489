#pragma once
// Whole-file writes that a reader never sees half done. Any thread; two writers of the same
// file at once leave one of the two contents.

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace qm {

// Why a replacement failed: the step, and the system's error number.
struct WriteFailure {
    enum class Step { CreateFolder, Write };
    Step step;
    int code;
};

inline constexpr std::filesystem::perms kPrivateFile =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
inline constexpr std::filesystem::perms kReadableFile =
    kPrivateFile | std::filesystem::perms::group_read | std::filesystem::perms::others_read;

// Writes `bytes` to `path` through a temporary file in the same folder, flushed to disk and
// renamed over `path`; the folder is created when missing. An existing file keeps its mode, a
// new one gets `new_file_mode`. On failure nothing is left behind and `path` is unchanged.
std::expected<void, WriteFailure> replace_file(const std::filesystem::path& path,
                                               std::string_view bytes,
                                               std::filesystem::perms new_file_mode);

// The same with the failure as display text: "无法创建目录 {folder}: {system error}" or
// "无法写入 {path}: {system error}".
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms new_file_mode = kPrivateFile);

// Writes `bytes` into `path` itself as its whole content, in place of what it held; a new
// file gets mode 0666 less the umask, and the folder must exist. For a file the user chose: it
// stays the same file, its links and mode included. Fails with the system's error text.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files an interrupted replace_file of `path` left in its folder
// (".{name}.XXXXXX"); they may hold old contents that must not outlive the file. Returns how
// many went.
int remove_stale_temporaries(const std::filesystem::path& path);

}  // namespace qm
