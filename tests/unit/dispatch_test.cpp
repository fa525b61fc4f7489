// The host's command dispatcher, called the way a page calls it: through App::dispatch of a
// headless App wired like run_host.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "fixtures.h"
#include "framework/args.h"

namespace {

using nlohmann::json;
using qmtest::HeadlessHost;
using qmtest::LogCapture;
using qmtest::Outcome;
using qmtest::ScopedEnv;
using qmtest::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

// Each test gets its own temporary folder, an XDG_DATA_HOME inside it, a log capture and a
// headless host. Members are built in declaration order, so the folder and the variable exist
// before the host is built. They are destroyed in reverse order, so the host goes before the
// variable is restored and the folder removed.
class Dispatch : public testing::Test {
protected:
    TempDir tmp;
    ScopedEnv data_home{"XDG_DATA_HOME", (tmp / "data").string()};
    LogCapture log;
    // The host is built last, after the data folder variable and the log capture are in place, and
    // it gets a key path inside the same temporary folder.
    HeadlessHost host{qmtest::small_context(), tmp / "key"};

    // Lines of the command log, without their time prefix.
    std::vector<std::string> command_log() const {
        std::vector<std::string> out;
        for (const auto& l : log.lines()) {
            // A captured line reads like "[time] [INFO] [target] text". The find lands on the "]"
            // that closes the time, and at + 2 skips "] " to keep "[INFO] [target] text". A line
            // without the marker is kept whole.
            const auto at = l.find("] [");
            out.push_back(at == std::string::npos ? l : l.substr(at + 2));
        }
        return out;
    }
};

TEST_F(Dispatch, EachCallGetsItsAnswer) {
    // Names are matched exactly, so a stray space stays inside the "not found" text: "get_dnd "
    // gives two spaces before "not". Extra argument keys are ignored, while a missing or misspelt
    // key, or a value of the wrong type, is rejected with the expected key named.
    const struct {
        const char* command;
        json args;
        bool ok;
        json payload;
        // Only for type errors, where the test compares just the start of the rejection text.
        bool prefix = false;  // the rejection text starts with `payload`
    } cases[] = {
        // Exact, case-sensitive names.
        {"Get_dnd", json::object(), false, "Command Get_dnd not found"},
        {"get_dnd ", json::object(), false, "Command get_dnd  not found"},
        {"getDnd", json::object(), false, "Command getDnd not found"},
        {" get_dnd", json::object(), false, "Command  get_dnd not found"},
        {"GET_PLATFORM", json::object(), false, "Command GET_PLATFORM not found"},
        {"", json::object(), false, "Command  not found"},
        // Arguments.
        {"get_dnd", json::object(), true, false},
        {"get_dnd", {{"enabled", true}, {"extra", 1}}, true, false},
        {"set_dnd", json::object(), false,
         "invalid args `enabled` for command `set_dnd`: command set_dnd missing required key "
         "enabled"},
        {"set_dnd",
         {{"enable", true}},
         false,
         "invalid args `enabled` for command `set_dnd`: command set_dnd missing required key "
         "enabled"},
        {"set_dnd",
         {{"enabled", "true"}},
         false,
         "invalid args `enabled` for command `set_dnd`: invalid type: string \"true\", expected "
         "a boolean",
         true},
        {"set_dnd",
         {{"enabled", 1}},
         false,
         "invalid args `enabled` for command `set_dnd`: invalid type: integer `1`, expected a "
         "boolean",
         true},
        {"set_dnd",
         {{"enabled", nullptr}},
         false,
         "invalid args `enabled` for command `set_dnd`: invalid type: null, expected a boolean",
         true},
        {"set_token", json::object(), false,
         "invalid args `token` for command `set_token`: command set_token missing required key "
         "token"},
        {"set_token",
         {{"token", 5}},
         false,
         "invalid args `token` for command `set_token`: invalid type: integer `5`, expected a "
         "string",
         true},
        // Answers that do not depend on state.
        {"get_platform", json::object(), true, "windows"},
        {"get_app_version", json::object(), true, "6.1.68"},
        // The test executable is no package's.
        {"get_update_channel", json::object(), true, "installer"},
        {"allow_nap", json::object(), true, nullptr},
        {"allow_nap", {{"reason", "sync"}, {"n", 3}}, true, nullptr},
        {"prevent_nap", json::object(), true, nullptr},
        {"prevent_nap", {{"reason", "upload"}}, true, nullptr},
        // No window in a headless host: nothing to show or hide, and no error either.
        {"show_window", json::object(), true, nullptr},
        {"hide_window", json::object(), true, nullptr},
        {"minimize_to_tray", json::object(), true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.command << "' " << c.args.dump());
        // call sends the command with its args as a page would and returns what the responder
        // delivered.
        const Outcome out = host.call(c.command, c.args);
        // A call that was never answered fails here, before its ok flag or payload is read.
        ASSERT_TRUE(out.settled);
        EXPECT_EQ(out.ok, c.ok) << qmtest::describe(out);
        // The payload is checked to be a string first, so get<std::string> is only reached for a
        // string and cannot throw.
        if (c.prefix) {
            ASSERT_TRUE(out.payload.is_string()) << qmtest::describe(out);
            EXPECT_THAT(out.payload.get<std::string>(),
                        testing::StartsWith(c.payload.get<std::string>()));
        } else {
            EXPECT_EQ(out.payload, c.payload);
        }
    }
}

// Reads and writes of the do-not-disturb flag alternate. Each accepted set logs one line, even
// when it repeats the current value. The refused set changes neither the flag nor the log.
TEST_F(Dispatch, DoNotDisturbIsRememberedAndEverySetIsLogged) {
    const struct {
        const char* command;
        json args;
        json answer;
    } steps[] = {
        {"get_dnd", json::object(), false},  // off at every start
        {"set_dnd", {{"enabled", true}}, nullptr},
        {"get_dnd", json::object(), true},
        {"set_dnd", {{"enabled", true}}, nullptr},  // same value: still logged
        {"get_dnd", json::object(), true},
        {"set_dnd", {{"enabled", "false"}}, "rejected"},  // a refused call changes nothing
        {"get_dnd", json::object(), true},
        {"set_dnd", {{"enabled", false}}, nullptr},
        {"get_dnd", json::object(), false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.command << " " << s.args.dump());
        const Outcome out = host.call(s.command, s.args);
        // Accepted answers here are booleans or null and never this string, so the marker cannot
        // be mistaken for a real answer.
        if (s.answer == "rejected") {
            EXPECT_FALSE(out.ok);
        } else {
            EXPECT_TRUE(out.ok) << qmtest::describe(out);
            EXPECT_EQ(out.payload, s.answer);
        }
    }
    // Three lines for the three accepted sets, two turning it on and one off. Neither the gets nor
    // the refused set add a line.
    EXPECT_THAT(command_log(), ElementsAre("[INFO] [quenmar::commands] 免打扰模式: 已开启\n",
                                           "[INFO] [quenmar::commands] 免打扰模式: 已开启\n",
                                           "[INFO] [quenmar::commands] 免打扰模式: 已关闭\n"));
}

// A task on another thread takes the dnd lock, writes true and throws while still holding it.
// Afterwards both commands are refused with the fixed poisoned-lock text, and neither returns the
// value that was written.
TEST_F(Dispatch, AFailureWhileTheDndLockWasHeldRejectsLaterCalls) {
    auto ran = qm::run_on_thread_and_join(
        [&] {
            auto guard = host.app().state<quenmar::AppState>().dnd.lock();
            **guard = true;
            throw std::runtime_error("task failed mid-update");
        },
        0);
    // The test requires that the thread ran and was joined, and that its result is false because
    // the task ended by throwing.
    ASSERT_TRUE(ran.has_value());
    ASSERT_FALSE(*ran);
    // The read and the write of the flag are both refused, with the same text.
    for (const auto& [command, args] :
         {std::pair{"get_dnd", json::object()}, std::pair{"set_dnd", json{{"enabled", false}}}}) {
        SCOPED_TRACE(command);
        const Outcome out = host.call(command, args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, "poisoned lock: another task failed inside");
    }
}

TEST_F(Dispatch, QuitAppAnswersThenEndsTheEventLoopWithCodeZero) {
    // The answer comes back at once with a null payload and one log line; leaving the loop happens
    // later.
    const Outcome out = host.call("quit_app", {{"force", true}});
    EXPECT_TRUE(out.ok) << qmtest::describe(out);
    EXPECT_EQ(out.payload, nullptr);
    EXPECT_THAT(command_log(), ElementsAre("[INFO] [quenmar::commands] 用户请求退出应用\n"));
    // The exit was posted, not performed: it ends the loop once the loop runs. The timer only
    // bounds the wait when nothing was posted.
    QTimer bound;
    // If quit_app posted no exit, the timer ends the loop with 7 after five seconds, so the
    // expectation fails instead of the test hanging.
    bound.setSingleShot(true);
    bound.callOnTimeout([] { QCoreApplication::exit(7); });
    bound.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// Copies of a Responder share one settled state. Only the first resolve or reject is delivered,
// and later ones are dropped. When the last holder goes without an answer, one rejection naming
// the command is delivered.
TEST(Responder, SettlesOnceAndAnUnsettledDroppedResponderRejects) {
    std::vector<std::pair<bool, json>> delivered;
    auto deliver = [&](bool ok, json payload) { delivered.emplace_back(ok, std::move(payload)); };
    {
        qm::Responder r("get_dnd", deliver);
        // Settling through the copy marks the original settled too, which shows the two share
        // their state.
        const qm::Responder copy = r;
        EXPECT_FALSE(r.settled());
        copy.resolve(true);
        EXPECT_TRUE(r.settled());
        // These come after the first answer, so neither reaches deliver: the list holds one entry
        // for this block.
        r.reject("too late");
        r.resolve(false);
    }
    {
        qm::Responder r("get_token", deliver);
        // A reject settles the responder just as a resolve does, so the resolve after it is
        // ignored.
        r.reject("未找到 SessionToken");
        r.resolve("ignored");
    }
    {
        // Two holders exist and neither settles, yet the expected list has only one rejection for
        // slow_command.
        qm::Responder r("slow_command", deliver);
        qm::Responder copy = r;
    }  // the last holder goes: the caller must not wait forever
    EXPECT_THAT(
        delivered,
        ElementsAre(std::pair{true, json(true)}, std::pair{false, json("未找到 SessionToken")},
                    std::pair{false, json("Command slow_command ended without an answer")}));
}

// The names declared in the page's `interface HostCommands { name: { args: ...; result: ... }; }`.
std::vector<std::string> web_command_names() {
    // Reads the file at the path given by QUENMAR_WEB_COMMANDS_TS. If it cannot be opened, no line
    // is read and the list comes back empty, which the caller asserts against.
    std::ifstream in(QUENMAR_WEB_COMMANDS_TS);
    std::vector<std::string> names;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // Lines are scanned from the interface header to the first line starting with "}" in its
        // first column. An indented closing brace of an inner block does not end the scan.
        if (line.starts_with("interface HostCommands {")) {
            inside = true;
        } else if (inside && line.starts_with("}")) {
            break;
        } else if (inside) {
            // Takes a lower-case name with underscores, followed by ": { args:". For example, "
            // get_dnd: { args: {}; result: boolean };" yields "get_dnd". The static regex is
            // compiled once and reused for every line.
            static const std::regex entry(R"(^\s*([a-z_]+): \{ args:)");
            if (std::smatch m; std::regex_search(line, m, entry)) names.push_back(m[1]);
        }
    }
    return names;
}

// The host's command list must equal the page's typed names, in any order. A name the dispatcher
// does not know makes it return false and leaves the responder unsettled, so the caller can pass
// the call on. This holds for a case variant, a plugin-style name and a name with a trailing
// newline alike.
TEST(DispatchCommand, LeavesNamesItDoesNotKnowToTheCaller) {
    TempDir tmp;
    ScopedEnv data_home("XDG_DATA_HOME", (tmp / "data").string());
    HeadlessHost host(qmtest::small_context(), tmp / "key");
    const std::vector<std::string> typed = web_command_names();
    ASSERT_FALSE(typed.empty()) << "no command found in " << QUENMAR_WEB_COMMANDS_TS;
    EXPECT_THAT(quenmar::command_names(), testing::UnorderedElementsAreArray(typed));
    for (const char* name : {"getDnd", "plugin:store|get", "get_platform\n"}) {
        SCOPED_TRACE(name);
        bool delivered = false;
        qm::Invocation call;
        call.command = name;
        call.responder = qm::Responder(name, [&](bool, json) { delivered = true; });
        EXPECT_FALSE(quenmar::dispatch_command(host.app(), call));
        EXPECT_FALSE(call.responder.settled());
        // Resolving here also shows the callback is still the one passed in, since delivered turns
        // true.
        call.responder.resolve();  // settle it here so dropping it stays quiet
        EXPECT_TRUE(delivered);
    }
    qm::Invocation call;
    call.command = "get_platform";
    json answer;
    call.responder = qm::Responder("get_platform", [&](bool, json p) { answer = std::move(p); });
    // The answer is already set when the expectation runs, so get_platform is answered before
    // dispatch_command returns.
    EXPECT_TRUE(quenmar::dispatch_command(host.app(), call));
    EXPECT_EQ(answer, "windows");
}

// A facility and a host handler that fail in every way a handler can, behind the same command
// path as the real ones.
class FailingPlugin : public qm::Plugin {
public:
    std::string_view name() const override { return "failing"; }
    // Returns true for every command, claiming it even when nothing was answered. The command it
    // receives is the part after "plugin:failing|", as the "needs_count" in the expected argument
    // errors shows.
    bool handle(qm::App&, std::string_view command, qm::Invocation& call) override {
        const qm::Args args(std::string(command), call.args);
        if (command == "throw") throw std::runtime_error("disk full");
        // A thrown value that is not an exception has no text of its own. The call is rejected
        // with "Command <full name> failed".
        if (command == "throw_int") throw 42;
        // required throws when the key is missing or is not an unsigned 32-bit number. The
        // dispatcher turns that into the "invalid args" rejection.
        if (command == "needs_count") call.responder.resolve(args.required<std::uint32_t>("count"));
        if (command == "resolve_then_throw") {
            // The answer is given before the throw, so the caller gets "first answer" and the
            // throw adds nothing.
            call.responder.resolve("first answer");
            throw std::runtime_error("too late");
        }
        return true;
    }
};

TEST(CommandEdge, WhateverAHandlerThrowsRejectsTheCallOnceWithItsText) {
    qm::AppContext context = qmtest::small_context();
    // Each plugin command is added to the context's permitted set under its full "plugin:failing|"
    // name before the app is built.
    for (const char* cmd : {"throw", "throw_int", "needs_count", "resolve_then_throw"})
        context.permissions.commands.insert(std::string("plugin:failing|") + cmd);
    qm::Builder builder;
    builder.plugin(std::make_unique<FailingPlugin>());
    // Returns false for every other name, so those calls go on to the other handlers. For
    // host_throw it throws a logic_error, whose text becomes the rejection.
    builder.invoke_handler([](qm::App&, qm::Invocation& call) -> bool {
        if (call.command != "host_throw") return false;
        throw std::logic_error("host body failed");
    });
    qm::App& app = builder.build_headless(std::move(context));

    const struct {
        const char* command;
        json args;
        bool ok;
        json payload;
    } cases[] = {
        {"plugin:failing|throw", json::object(), false, "disk full"},
        {"plugin:failing|throw_int", json::object(), false,
         "Command plugin:failing|throw_int failed"},
        {"plugin:failing|needs_count", json::object(), false,
         "invalid args `count` for command `needs_count`: command needs_count missing required key "
         "count"},
        {"plugin:failing|needs_count",
         {{"count", "7"}},
         false,
         "invalid args `count` for command `needs_count`: invalid type: string \"7\", expected "
         "u32"},
        {"plugin:failing|needs_count", {{"count", 7}}, true, 7},
        {"plugin:failing|resolve_then_throw", json::object(), true, "first answer"},
        {"host_throw", json::object(), false, "host body failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.args.dump());
        // Counts deliveries. Each case must get exactly one, including resolve_then_throw, where
        // the throw comes after the answer.
        int answers = 0;
        Outcome out;
        qm::Invocation call;
        call.command = c.command;
        call.args = c.args;
        call.window = "main";
        call.is_local = true;
        call.responder = qm::Responder(c.command, [&](bool ok, json payload) {
            ++answers;
            out = {true, ok, std::move(payload)};
        });
        // The counter and the outcome are read right after dispatch returns, so each answer in
        // this table is delivered before dispatch returns.
        app.dispatch(std::move(call));
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(out.ok, c.ok) << qmtest::describe(out);
        EXPECT_EQ(out.payload, c.payload);
    }
}

}  // namespace
