#pragma once
// speak_text and play_voice_announcement, with the steps they are made of. The commands run
// on the main thread; speech and playback run on side threads of their own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "src/commands/shared.h"

namespace quenmar {

Answer speak_text(qm::App& app, const std::string& text);
Answer play_voice_announcement(qm::App& app, const std::string& type);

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
