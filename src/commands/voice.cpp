/*
 * Speaks text aloud and plays the order clips; both are skipped while do-not-disturb is on. The
 * audio work runs on side threads, so each command answers at once. A clip is chosen by
 * notification type and looked up in up to three directories in a fixed order. It is played by
 * opening an output stream, creating a player, reading the file and decoding it, and each failing
 * step yields its own message.
 */
#include "src/commands/voice.h"

#include <array>
#include <utility>
#include <vector>

#include "base/install_layout.h"
#include "base/log.h"
#include "base/utf8.h"
#include "platform/speech.h"
#include "src/notif_reg.h"

namespace quenmar {
namespace {

char32_t next_code_point(std::string_view s, std::size_t& i) {
    // A sequence that next cannot decode counts as qm::utf8::kReplacement instead of ending the
    // walk.
    return qm::utf8::next(s, i).value_or(qm::utf8::kReplacement);
}

// These are the code points with Unicode's White_Space property, so full-width and no-break spaces
// count as blank too.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

Answer speak_text(qm::App& app, const std::string& text) {
    auto dnd = read_dnd(app);
    if (!dnd) return std::unexpected(dnd.error());
    if (*dnd) {
        qm::log::info(kCommandsTarget, "免打扰模式开启，语音已静音");
        return nullptr;
    }
    // Text made only of white space answers success without starting a thread.
    if (is_blank(text)) return nullptr;
    const std::string preview = speech_preview(text);
    // `text` is captured by copy, because the thread may outlive the caller's string.
    spawn_side_thread([text] {
        // "SAPI" is the Windows host's name for its speech; log readers look for this text.
        if (auto spoken = qm::platform::speak(text); !spoken)
            qm::log::warn(kCommandsTarget, "[voice] SAPI TTS 失败: {}", spoken.error().message);
    });
    qm::log::info(kCommandsTarget, "语音播报(TTS): {}", preview);
    return nullptr;
}

Answer play_voice_announcement(qm::App& app, const std::string& type) {
    auto dnd = read_dnd(app);
    if (!dnd) return std::unexpected(dnd.error());
    // Unlike speak_text, a muted clip returns without a log line.
    if (*dnd) return nullptr;
    const auto relative = voice_file_for_type(type);
    if (!relative) return qm::fail("未知的订单通知类型: " + type);
    auto path = find_voice_file(*relative, voice_search_dirs());
    if (!path)
        return qm::fail("找不到语音文件 " + std::string(*relative) +
                        "（绿色版 zip 必须包含 assets/voices/*.mp3）");
    qm::log::info(kCommandsTarget, "语音播报: {} ({})", type, path->string());
    spawn_side_thread([path = std::move(*path)] {
        auto output = qm::platform::make_audio_output();
        if (auto failed = play_voice_file(path, *output))
            qm::log::warn(kCommandsTarget, "[voice] mp3 播放失败: {}", *failed);
    });
    return nullptr;
}

bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!is_white_space(next_code_point(text, i))) return false;
    return true;
}

std::string speech_preview(std::string_view text) {
    std::size_t i = 0;
    // The preview counts code points, not bytes. For example, 25 Chinese characters of 3 bytes
    // each give the first 20 characters, 60 bytes, so a multibyte character is never cut in half.
    for (int n = 0; n < 20 && i < text.size(); ++n) next_code_point(text, i);
    return std::string(text.substr(0, i));
}

std::optional<std::string_view> voice_file_for_type(std::string_view type) {
    using Clip = std::pair<std::string_view, std::string_view>;
    static constexpr std::array clips{
        Clip{"chat", "assets/voices/chat_voice.mp3"},
        Clip{"consignment", "assets/voices/order_voice_3.mp3"},
        Clip{"service_order", "assets/voices/order_voice_2.mp3"},
        Clip{"proxy_purchase", "assets/voices/order_voice_1.mp3"},
    };
    // A linear scan over four entries with exact, case-sensitive match; any other type gets
    // nullopt and the caller's failure.
    for (const auto& [name, path] : clips)
        if (name == type) return path;
    return std::nullopt;
}

VoiceSearchDirs voice_search_dirs() {
    VoiceSearchDirs dirs;
    if (auto exe = executable_path_text()) {
        // An installed program keeps its shipped files in <prefix>/share/quenmar; one run from
        // the build tree has them beside the executable.
        dirs.resource_dir = qm::install_layout(*exe).resource_dir;
        dirs.exe_dir = std::filesystem::path(*exe).parent_path();
    }
    // The error_code overload returns an error instead of throwing; on failure current_dir stays
    // empty and that candidate is skipped.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) dirs.current_dir = cwd;
    return dirs;
}

std::optional<std::filesystem::path> find_voice_file(std::string_view relative,
                                                     const VoiceSearchDirs& dirs) {
    const std::filesystem::path rel(relative);
    std::vector<std::filesystem::path> candidates;
    if (dirs.resource_dir) candidates.push_back(*dirs.resource_dir / rel);
    // Only the file name is taken from `relative`, so the build-tree lookup is always under
    // exe_dir/assets/voices.
    if (dirs.exe_dir) candidates.push_back(*dirs.exe_dir / "assets/voices" / rel.filename());
    if (dirs.current_dir) candidates.push_back(*dirs.current_dir / rel);
    // The first existing candidate wins, in the order resource dir, executable dir, current dir.
    // An exists call that errors counts as absent.
    for (const auto& c : candidates) {
        std::error_code ec;
        if (std::filesystem::exists(c, ec)) return c;
    }
    return std::nullopt;
}

std::optional<std::string> play_voice_file(const std::filesystem::path& path,
                                           qm::platform::AudioOutput& output) {
    const qm::platform::PcmFormat format;
    auto stream = output.open_default_stream(format);
    if (!stream) return "获取音频输出失败: " + stream.error().message;
    auto player = (*stream)->create_player(1.0, 1.0);
    if (!player) return "创建音频播放器失败: " + player.error().message;
    auto data = qm::platform::read_clip_file(path);
    if (!data) {
        // An error in the file-opening step is reported as opening; any later read error is
        // reported as an mp3 decoding failure.
        const bool opening = data.error().step == qm::platform::ClipReadError::Step::Open;
        return (opening ? "打开语音文件失败: " : "解码 mp3 失败: ") + data.error().message;
    }
    auto pcm = qm::platform::decode_clip(*data, format);
    if (!pcm) return "解码 mp3 失败: " + pcm.error().message;
    // A failure while playing is the sound system's and is not one of the four steps.
    (void)(*player)->play_to_end(*pcm);
    return std::nullopt;
}

}  // namespace quenmar
