// The voice and toast commands through the dispatcher of a headless host: muting, argument
// and type rejections, and the missing-clip text.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "framework/app.h"
#include "src/app_state.h"
#include "src/commands/table.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;

// Holds what the responder reported; settled stays false if the command did not respond during
// dispatch.
struct Outcome {
    bool settled = false, ok = false;
    json payload;
};

class Host : public ::testing::Test {
protected:
    // Registers the app state and the command dispatcher, builds a host with no window, and sends
    // every log record into lines_ as "[LEVEL] [target] message" so tests can compare exact text.
    Host() {
        builder_.manage(std::make_shared<quenmar::AppState>());
        builder_.invoke_handler(quenmar::dispatch_command);
        app_ = &builder_.build_headless(qm::AppContext{});
        qm::log::Config config;
        config.formatter = [](std::string& out, const qm::log::Record& r) {
            out = "[" + std::string(qm::log::level_name(r.level)) + "] [" + std::string(r.target) +
                  "] " + std::string(r.message) + "\n";
            return true;
        };
        // lines_ is only touched under mutex_, which lines() also takes.
        config.sink = [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        };
        qm::log::init(std::move(config));
    }
    // Logging is switched off here because the sink captures this fixture and must not be called
    // after it is destroyed.
    ~Host() override {
        qm::log::Config off;
        off.filter = qm::log::Filter::parse("off");
        qm::log::init(std::move(off));
    }

    // Dispatches a local call from window "main" and copies whatever the responder stored by the
    // time dispatch returns, so a command that answers later shows settled as false.
    Outcome call(const std::string& command, json args) {
        // Shared so the outcome outlives this call if the responder is kept and runs later.
        auto out = std::make_shared<Outcome>();
        qm::Invocation call;
        call.command = command;
        call.args = std::move(args);
        call.window = "main";
        call.is_local = true;
        call.responder = qm::Responder(
            command, [out](bool ok, json payload) { *out = {true, ok, std::move(payload)}; });
        app_->dispatch(std::move(call));
        return *out;
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    qm::Builder builder_;
    qm::App* app_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Runs the test body inside `dir`, the one search base a headless host has.
struct InDir {
    // Default member initialisers run before the constructor body, so old is the directory from
    // before the change.
    std::filesystem::path old = std::filesystem::current_path();
    explicit InDir(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~InDir() { std::filesystem::current_path(old); }
};

// With DND on, both speak_text calls log the speech-muted line even for empty text, the unknown
// type NOPE is accepted without a line, and show_notification logs the notification-muted line;
// all of them resolve with null.
TEST_F(Host, DoNotDisturbMutesSpeechWithALineAndClipsSilentlyWhateverTheArgument) {
    ASSERT_TRUE(call("set_dnd", {{"enabled", true}}).ok);
    // Only lines logged after this point are counted, which leaves out anything set_dnd wrote.
    const auto before = lines().size();
    for (const auto& [cmd, args] : std::vector<std::pair<std::string, json>>{
             {"speak_text", {{"text", ""}}},
             {"speak_text", {{"text", "新订单"}}},
             {"play_voice_announcement", {{"notificationType", "NOPE"}}},
             {"show_notification", {{"title", "t"}, {"body", "b"}}}}) {
        auto r = call(cmd, args);
        EXPECT_TRUE(r.settled && r.ok) << cmd;
        EXPECT_EQ(r.payload, nullptr) << cmd;
    }
    const auto all = lines();
    const std::vector<std::string> logged(all.begin() + static_cast<long>(before), all.end());
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_TRUE(logged[0].ends_with("[INFO] [quenmar::commands] 免打扰模式开启，语音已静音\n"));
    EXPECT_TRUE(logged[1].ends_with("[INFO] [quenmar::commands] 免打扰模式开启，语音已静音\n"));
    EXPECT_TRUE(logged[2].ends_with("[INFO] [quenmar::commands] 免打扰模式开启，通知已静音\n"));
}

// In an empty working directory the two valid types find no clip and give the missing-file text;
// the type check is exact and echoes the value as given, so " chat" yields two spaces after the
// colon.
TEST_F(Host, RejectionsReachTheCallerWithTheirTexts) {
    TempDir empty;
    InDir in(empty.path);
    const struct {
        const char* cmd;
        json args;
        std::string error;
    } cases[] = {
        {"speak_text", json::object(),
         "invalid args `text` for command `speak_text`: command speak_text missing required key "
         "text"},
        {"play_voice_announcement",
         {{"notificationType", 5}},
         "invalid args `notificationType` for command `play_voice_announcement`: invalid type: "
         "integer `5`, expected a string"},
        {"show_notification",
         {{"title", "t"}},
         "invalid args `body` for command `show_notification`: command show_notification "
         "missing required key body"},
        {"play_voice_announcement", {{"notificationType", "Chat"}}, "未知的订单通知类型: Chat"},
        {"play_voice_announcement", {{"notificationType", " chat"}}, "未知的订单通知类型:  chat"},
        {"play_voice_announcement", {{"notificationType", ""}}, "未知的订单通知类型: "},
        {"play_voice_announcement",
         {{"notificationType", "chat"}},
         "找不到语音文件 assets/voices/chat_voice.mp3（绿色版 zip 必须包含 assets/voices/*.mp3）"},
        {"play_voice_announcement",
         {{"notificationType", "service_order"}},
         "找不到语音文件 assets/voices/order_voice_2.mp3（绿色版 zip 必须包含 "
         "assets/voices/*.mp3）"},
    };
    // Every case must settle with a failure whose payload is exactly the listed text.
    for (const auto& c : cases) {
        auto r = call(c.cmd, c.args);
        EXPECT_TRUE(r.settled && !r.ok) << c.cmd << " " << c.args.dump();
        EXPECT_EQ(r.payload, c.error);
    }
    // Rejections reach only the caller and write no log line.
    EXPECT_TRUE(lines().empty());
}

// proxy_purchase maps to order_voice_1.mp3; the file holds no audio, yet the call resolves ok at
// once, so the reply does not wait on decoding.
TEST_F(Host, AFoundClipIsLoggedWithItsPathAndTheCallResolvesAtOnce) {
    TempDir dir;
    InDir in(dir.path);
    const auto clip = dir.write("assets/voices/order_voice_1.mp3", "not really a clip");
    auto r = call("play_voice_announcement", {{"notificationType", "proxy_purchase"}});
    EXPECT_TRUE(r.settled && r.ok);
    // ASSERT keeps lines()[0] below in range.
    ASSERT_FALSE(lines().empty());
    EXPECT_TRUE(lines()[0].ends_with("[INFO] [quenmar::commands] 语音播报: proxy_purchase (" +
                                     clip.string() + ")\n"))
        << lines()[0];
}

// With DND off, text made only of Unicode white space, including no-break and ideographic spaces,
// resolves ok with no log line.
TEST_F(Host, BlankTextResolvesWithoutALineOrASpeech) {
    for (const char* text : {"", "   ", "\t\r\n", "\u00a0\u3000 "})
        EXPECT_TRUE(call("speak_text", {{"text", text}}).ok);
    EXPECT_TRUE(lines().empty());
}

}  // namespace
