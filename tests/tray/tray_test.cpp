// The tray's handlers and the two taskbar-presence commands, on a headless host (no window, no
// tray host).

#include <QCoreApplication>
#include <QTimer>

#include "fixtures.h"
#include "src/tray.h"

namespace {

using qmtest::json;
using quenmar::ButtonState;
using quenmar::MouseButton;
using quenmar::TrayIconEvent;
using quenmar::TrayIconEventKind;

// Only a Click with the left button in the Up state shows the window; a press, another button, a
// double click and pointer movement do not.
TEST(TrayIconEvents, OnlyALeftButtonReleaseShowsTheWindow) {
    struct Row {
        const char* name;
        TrayIconEvent event;
        bool shows;
    };
    const Row rows[] = {
        {"left release", {TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up}, true},
        {"left press", {TrayIconEventKind::Click, MouseButton::Left, ButtonState::Down}, false},
        {"right release", {TrayIconEventKind::Click, MouseButton::Right, ButtonState::Up}, false},
        {"middle release", {TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Up}, false},
        {"double click",
         {TrayIconEventKind::DoubleClick, MouseButton::Left, ButtonState::Up},
         false},
        {"pointer enters", {TrayIconEventKind::Enter}, false},
        {"pointer moves", {TrayIconEventKind::Move}, false},
        {"pointer leaves", {TrayIconEventKind::Leave}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // tray_icon_event_shows_window is a pure check, so no host is needed here.
        EXPECT_EQ(quenmar::tray_icon_event_shows_window(r.event), r.shows);
    }
}

// tmp is declared before host so the folder exists when the host is built and outlives it.
struct TrayHost : ::testing::Test {
    qmtest::TempDir tmp;
    qmtest::HeadlessHost host{qmtest::small_context(), tmp / "key"};
};

// Each toggle flips the flag that get_dnd reports and logs the new state, on first and then off.
TEST_F(TrayHost, ToggleDndFlipsTheFlagWithItsOwnTexts) {
    qmtest::LogCapture log;
    quenmar::handle_tray_menu_event(host.app(), "toggle_dnd");
    EXPECT_EQ(host.call("get_dnd").payload, true);
    quenmar::handle_tray_menu_event(host.app(), "toggle_dnd");
    EXPECT_EQ(host.call("get_dnd").payload, false);
    // Matching on the shared prefix gathers both toggle lines in order.
    const auto lines = log.matching("免打扰模式: ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[quenmar::tray] 免打扰模式: 开启"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[quenmar::tray] 免打扰模式: 关闭"), std::string::npos) << lines[1];
}

// Menu ids match exactly, so "Toggle_dnd" is unknown; with no window, show_window and an icon
// click do nothing, and none of these calls log or touch the DND flag.
TEST_F(TrayHost, UnknownIdsAndMissingWindowDoNothing) {
    qmtest::LogCapture log;
    for (const char* id : {"Toggle_dnd", "show_window", "", "separator"})
        quenmar::handle_tray_menu_event(host.app(), id);
    quenmar::handle_tray_icon_event(host.app(), {TrayIconEventKind::Click});
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(host.call("get_dnd").payload, false);
}

// quit_app logs once and posts an exit with code 0; the timer's exit(99) only wins if the quit
// never reaches the loop, and it caps the wait at 5 s.
TEST_F(TrayHost, QuitLogsAndEndsWithCodeZero) {
    qmtest::LogCapture log;
    quenmar::handle_tray_menu_event(host.app(), "quit_app");
    // The exit is posted to the event loop: a loop started now ends with the requested code.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(log.matching("[quenmar::tray] 托盘菜单: 退出应用").size(), 1u);
}

// With no window to badge, the command still logs the count and resolves with null.
TEST_F(TrayHost, BadgeWithoutWindowStillLogsAndResolves) {
    qmtest::LogCapture log;
    const auto out = host.call("set_tray_badge", {{"count", 0}});
    EXPECT_TRUE(out.ok) << qmtest::describe(out);
    EXPECT_EQ(out.payload, nullptr);
    EXPECT_EQ(log.matching("[quenmar::tray] 任务栏角标更新: 0").size(), 1u);
}

// count must be a whole number from 0 to 4294967295: a missing key, a negative value, one past the
// top and a fraction are each rejected with their own text.
TEST_F(TrayHost, BadgeCountArgumentRejections) {
    struct Row {
        json args;
        const char* text;
    };
    const Row rows[] = {
        {json::object(),
         "invalid args `count` for command `set_tray_badge`: command set_tray_badge missing "
         "required key count"},
        {{{"count", -1}},
         "invalid args `count` for command `set_tray_badge`: invalid value: integer `-1`, "
         "expected u32"},
        {{{"count", 4294967296}},
         "invalid args `count` for command `set_tray_badge`: invalid value: integer "
         "`4294967296`, expected u32"},
        {{{"count", 1.5}},
         "invalid args `count` for command `set_tray_badge`: invalid type: floating point "
         "`1.5`, expected u32"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args.dump());
        const auto out = host.call("set_tray_badge", r.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, r.text);
    }
    // The top of the u32 range is accepted.
    const auto max = host.call("set_tray_badge", {{"count", 4294967295u}});
    EXPECT_TRUE(max.ok) << qmtest::describe(max);
}

// With no window, an absent, null or string kind resolves and logs nothing; only the type of kind
// is checked, so an integer is rejected.
TEST_F(TrayHost, AttentionWithoutWindowResolvesWithoutLog) {
    qmtest::LogCapture log;
    for (const json& args : {json::object(), json{{"kind", nullptr}}, json{{"kind", "critical"}}}) {
        const auto out = host.call("request_user_attention", args);
        EXPECT_TRUE(out.ok) << qmtest::describe(out);
    }
    EXPECT_TRUE(log.lines().empty());
    const auto bad = host.call("request_user_attention", {{"kind", 3}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.payload,
              "invalid args `kind` for command `request_user_attention`: invalid type: integer "
              "`3`, expected a string");
}

}  // namespace

namespace {

// exit needs an integer code, so the string "3" is refused; the accepted call returns ok first and
// ends the next event loop with 3, the 99 timer firing only if that exit never arrives.
TEST(ProcessFacility, ExitEndsTheLoopWithTheGivenCode) {
    qmtest::TempDir tmp;
    qmtest::HeadlessHost host{qmtest::real_context(), tmp / "key"};
    const auto bad = host.call("plugin:process|exit", {{"code", "3"}});
    EXPECT_FALSE(bad.ok);
    const auto out = host.call("plugin:process|exit", {{"code", 3}});
    EXPECT_TRUE(out.ok) << qmtest::describe(out);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 3);
}

}  // namespace
