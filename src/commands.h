#pragma once
// The host's own commands. Main thread.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "platform/audio.h"

namespace quenmar {

// Hands a call of one of the host's commands to its body; false when the name is not one of
// them (exact, case-sensitive match).
bool dispatch_command(qm::App& app, qm::Invocation& call);

// Reads a command's arguments by key; the first missing or mistyped one ends the call with
// "invalid args `{key}` for command `{command}`: {reason}".
class Args {
public:
    explicit Args(const qm::Invocation& call) : call_(call) {}

    template <class T>
    T required(const char* key) const;
    template <class T>
    std::optional<T> optional(const char* key) const;

    struct Error {
        std::string text;
    };

private:
    const qm::Invocation& call_;
};

// Names of all commands the dispatcher knows.
std::vector<std::string_view> command_names();

// ---- voice announcements: the steps of speak_text and play_voice_announcement -------------

// True when nothing but Unicode White_Space is left after trimming both ends.
bool is_blank(std::string_view text);
// The first 20 code points of `text` (all of a shorter text), leading blanks included.
std::string speech_preview(std::string_view text);
// The clip's relative path for an announcement type (exact, case-sensitive), or none.
std::optional<std::string_view> voice_file_for_type(std::string_view type);

// Where clips are looked for, in this order; a base that cannot be determined is none.
struct VoiceSearchDirs {
    std::optional<std::filesystem::path> resource_dir;
    std::optional<std::filesystem::path> exe_dir;
    std::optional<std::filesystem::path> current_dir;
};
VoiceSearchDirs voice_search_dirs();
// The first candidate that exists (a directory of that name counts), or none.
std::optional<std::filesystem::path> find_voice_file(std::string_view relative,
                                                     const VoiceSearchDirs& dirs);
// Plays the clip to its end on `output`'s default device. Any thread; blocks. Returns the
// failure text of the step that failed, or none.
std::optional<std::string> play_voice_file(const std::filesystem::path& path,
                                           qm::platform::AudioOutput& output);

}  // namespace quenmar
