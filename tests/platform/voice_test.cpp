// The steps of the two voice commands: the blank rule, the preview, the type table, the clip
// search order and clip playback against a fake audio output.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/commands/voice.h"
#include "temp_dir.h"

namespace {

// is_blank follows the Unicode White_Space property: every listed separator counts, while
// zero-width space, U+180E and the byte-order mark do not.
TEST(SpeechText, BlankMeansOnlyUnicodeWhiteSpace) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {" ", true},
        {" \t\n\v\f\r", true},
        {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000", true},
        {"\u3000\u3000新订单\u3000", false},
        {"a", false},
        {"\u200b", false},  // zero-width space is not White_Space
        {"\u180e", false},  // neither is the Mongolian vowel separator
        {"\ufeff", false},
        {"  .  ", false},
    };
    // The input is streamed so a failing case shows which text it was.
    for (const auto& [text, blank] : cases) EXPECT_EQ(quenmar::is_blank(text), blank) << text;
}

// speech_preview counts code points, not bytes: twenty three-byte CJK characters or four-byte
// emoji are kept whole, and leading spaces count too, so five spaces leave room for fifteen
// characters.
TEST(SpeechText, PreviewIsTheFirstTwentyCodePoints) {
    const std::string thirty = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"短", "短"},
        {thirty, "一二三四五六七八九十一二三四五六七八九十"},
        {"     " + thirty, "     一二三四五六七八九十一二三四五"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
        {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
        {"exactly twenty chars", "exactly twenty chars"},
    };
    for (const auto& [text, preview] : cases) EXPECT_EQ(quenmar::speech_preview(text), preview);
}

// Only the four exact lowercase names map to a clip; a change of case, surrounding space,
// camelCase or an empty name gives nullopt.
TEST(VoiceClips, TypeTableIsExactAndCaseSensitive) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"chat", "assets/voices/chat_voice.mp3"},
        {"consignment", "assets/voices/order_voice_3.mp3"},
        {"service_order", "assets/voices/order_voice_2.mp3"},
        {"proxy_purchase", "assets/voices/order_voice_1.mp3"},
        {"Chat", std::nullopt},
        {"CHAT", std::nullopt},
        {" chat", std::nullopt},
        {"chat ", std::nullopt},
        {"serviceOrder", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [type, path] : cases) {
        auto got = quenmar::voice_file_for_type(type);
        // *got is turned into std::string so it compares with the expected optional string.
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, path) << type;
    }
}

// Bases are tried in the order resources, executable folder, working directory; a base that cannot
// be determined is skipped, and the first one holding the clip wins.
TEST(VoiceClips, SearchTakesTheFirstExistingCandidateInOrder) {
    const std::string rel = "assets/voices/chat_voice.mp3";
    struct Case {
        const char* name;
        std::vector<std::string> present;  // which bases hold the clip
        bool resource, exe, cwd;           // which bases can be determined
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"all three", {"res", "exe", "cwd"}, true, true, true, "res"},
        {"not in resources", {"exe", "cwd"}, true, true, true, "exe"},
        {"only the working directory", {"cwd"}, true, true, true, "cwd"},
        {"resources unknown", {"res", "cwd"}, false, true, true, "cwd"},
        {"nowhere", {}, true, true, true, std::nullopt},
        {"no base at all", {"res", "exe", "cwd"}, false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each present base gets the clip as a file in its own subfolder of the temp folder.
        for (const auto& base : c.present) dir.write(base + "/" + rel, "x");
        quenmar::VoiceSearchDirs dirs;
        // Leaving a field unset stands for a base that cannot be determined.
        if (c.resource) dirs.resource_dir = dir.path / "res";
        if (c.exe) dirs.exe_dir = dir.path / "exe";
        if (c.cwd) dirs.current_dir = dir.path / "cwd";
        auto found = quenmar::find_voice_file(rel, dirs);
        // With no expected base, the search must come back empty.
        if (!c.found) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        // A hit is the base folder joined with the relative clip path.
        EXPECT_EQ(*found, dir.path / *c.found / rel);
    }
}

// The search checks only that the path exists, not that it is a regular file, so a folder with the
// clip's name is returned.
TEST(VoiceClips, ADirectoryNamedLikeTheClipCountsAsExisting) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "assets/voices/chat_voice.mp3");
    quenmar::VoiceSearchDirs dirs;
    dirs.current_dir = dir.path;
    EXPECT_EQ(quenmar::find_voice_file("assets/voices/chat_voice.mp3", dirs),
              dir.path / "assets/voices/chat_voice.mp3");
}

// ---- playback -------------------------------------------------------------------------------

struct FakeOutput : qm::platform::AudioOutput {
    // Setting either one makes that step fail with the given text.
    std::optional<std::string> open_error, player_error;
    // Borrowed vector that receives the sample count of each played buffer; it must outlive this
    // output and its players.
    std::vector<std::size_t>* played;

    explicit FakeOutput(std::vector<std::size_t>* sink) : played(sink) {}

    struct Player : qm::platform::AudioPlayer {
        std::vector<std::size_t>* played;
        // Records how many samples were handed over and reports success without playing them.
        qm::Status play_to_end(std::span<const std::int16_t> samples) override {
            played->push_back(samples.size());
            return {};
        }
    };
    struct Stream : qm::platform::AudioStream {
        FakeOutput* owner;
        qm::Result<std::unique_ptr<qm::platform::AudioPlayer>> create_player(
            double volume, double speed) override {
            // play_voice_file must ask for normal volume and normal speed.
            EXPECT_EQ(volume, 1.0);
            EXPECT_EQ(speed, 1.0);
            if (owner->player_error) return qm::fail(*owner->player_error);
            auto p = std::make_unique<Player>();
            p->played = owner->played;
            return p;
        }
    };
    // Ignores the requested format and returns a stream that reads its player error and sink from
    // this output, so the output must outlive the stream.
    qm::Result<std::unique_ptr<qm::platform::AudioStream>> open_default_stream(
        const qm::platform::PcmFormat&) override {
        if (open_error) return qm::fail(*open_error);
        auto s = std::make_unique<Stream>();
        s->owner = this;
        return s;
    }
};

// Each case makes one step fail and expects its prefixed text with nothing played; the audio
// output is checked first, so the garbage file reports the device error, not a decode error.
TEST(PlayVoiceFile, EachFailingStepHasItsText) {
    TempDir dir;
    const auto garbage = dir.write("garbage.mp3", std::string(4096, 'z'));
    const auto empty = dir.write("empty.mp3", "");
    std::filesystem::create_directories(dir.path / "folder.mp3");
    // QUENMAR_VOICES_DIR names the folder of the shipped clips.
    const std::filesystem::path clip = std::string(QUENMAR_VOICES_DIR) + "/chat_voice.mp3";
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::optional<std::string> open_error, player_error;
        std::string failure_prefix;  // empty: plays
    };
    const Case cases[] = {
        {"no audio device (checked first)", garbage, "No such entity", std::nullopt,
         "获取音频输出失败: No such entity"},
        {"player refused", clip, std::nullopt, "Not supported",
         "创建音频播放器失败: Not supported"},
        {"missing file", dir.path / "none.mp3", std::nullopt, std::nullopt,
         "打开语音文件失败: No such file or directory (os error 2)"},
        {"a directory", dir.path / "folder.mp3", std::nullopt, std::nullopt,
         "打开语音文件失败: Is a directory (os error 21)"},
        {"not MP3 data", garbage, std::nullopt, std::nullopt, "解码 mp3 失败: "},
        {"empty file", empty, std::nullopt, std::nullopt, "解码 mp3 失败: "},
        {"a shipped clip", clip, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> played;
        FakeOutput output(&played);
        output.open_error = c.open_error;
        output.player_error = c.player_error;
        auto failure = quenmar::play_voice_file(c.path, output);
        if (c.failure_prefix.empty()) {
            // value_or shows the failure text if one came back unexpectedly.
            EXPECT_FALSE(failure) << failure.value_or("");
            // The whole decoded clip goes out in one play_to_end call.
            ASSERT_EQ(played.size(), 1u);
            // A second or more of 44.1 kHz stereo.
            EXPECT_GT(played[0], 44100u * 2);
        } else {
            ASSERT_TRUE(failure);
            EXPECT_TRUE(failure->starts_with(c.failure_prefix)) << *failure;
            // For the two decode cases the prefix is only the label, so this demands a non-empty
            // decoder message after it.
            EXPECT_GT(failure->size(), std::string("解码 mp3 失败: ").size());
            EXPECT_TRUE(played.empty());
        }
    }
}

// Each shipped clip decodes and reaches exactly one player call.
TEST(PlayVoiceFile, AllFourShippedClipsDecode) {
    for (const char* name : {"chat_voice", "order_voice_1", "order_voice_2", "order_voice_3"}) {
        std::vector<std::size_t> played;
        FakeOutput output(&played);
        EXPECT_FALSE(
            quenmar::play_voice_file(std::string(QUENMAR_VOICES_DIR) + "/" + name + ".mp3", output))
            << name;
        EXPECT_EQ(played.size(), 1u) << name;
    }
}

}  // namespace
