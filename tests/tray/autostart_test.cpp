// The start-at-login entry: the Exec escaping and the three facility commands.

#include <QCoreApplication>

#include "fixtures.h"
#include "platform/linux/desktop_entry.h"

namespace {

using qmtest::json;

TEST(AutostartExec, EscapingTable) {
    struct Row {
        std::vector<std::string> argv;
        const char* exec;
    };
    const Row rows[] = {
        {{"/opt/quenmar/quenmar"}, "/opt/quenmar/quenmar"},
        {{"/home/li ming/Quenmar/quenmar"}, "\"/home/li ming/Quenmar/quenmar\""},
        {{"/opt/q\"x/quenmar"}, "\"/opt/q\\\\\"x/quenmar\""},
        {{"/opt/$HOME/quenmar"}, "\"/opt/\\\\$HOME/quenmar\""},
        {{"/opt/`id`/q"}, "\"/opt/\\\\`id\\\\`/q\""},
        {{"/opt/a\\b/q"}, "\"/opt/a\\\\\\\\b/q\""},
        {{"/opt/100%/q"}, "/opt/100%%/q"},
        {{"/opt/it's/q"}, "\"/opt/it's/q\""},
        {{"/opt/a;b&c|d/q"}, "\"/opt/a;b&c|d/q\""},
        {{"/opt/\xe5\xbc\x80\xe6\x9c\xba/q"}, "/opt/\xe5\xbc\x80\xe6\x9c\xba/q"},
        {{"/opt/q", "--flag", "two words"}, "/opt/q --flag \"two words\""},
        {{""}, "\"\""},
    };
    for (const auto& r : rows) {
        // The first argument identifies a failing row.
        SCOPED_TRACE(r.argv.front());
        EXPECT_EQ(qm::platform::desktop_exec_value(r.argv), r.exec);
    }
}

// A value with a line break must stay one line, or it would add a key of its own.
TEST(DesktopEntryValues, KeyFileEscapesKeepEachValueOnItsLine) {
    struct Row {
        const char* value;
        const char* written;
    };
    // Newline, tab, carriage return and backslash become escapes, while %, $ and quotes pass
    // through unchanged in a plain string value.
    const Row rows[] = {
        {"Quenmar", "Quenmar"},
        {"Quen\nExec=/bin/sh", "Quen\\nExec=/bin/sh"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"C:\\Quenmar", "C:\\\\Quenmar"},
        {"100% $HOME \"x\"", "100% $HOME \"x\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(qm::platform::desktop_string_value(r.value), r.written);
    }
    qm::platform::DesktopEntry entry;
    // set and set_exec chain; set escapes the value, so the injected Exec stays inside Name.
    entry.set("Name", "Quen\nExec=/bin/sh").set_exec({"/opt/q"});
    // The header comes first, then the keys, here Name before Exec as they were set.
    EXPECT_EQ(entry.text(), "[Desktop Entry]\nName=Quen\\nExec=/bin/sh\nExec=/opt/q\n");
}

// tmp is declared first so it exists before the environment override and the host are built; each
// test then gets its own config home under tmp/config.
struct AutostartHost : ::testing::Test {
    qmtest::TempDir tmp;
    qmtest::ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").string()};
    qmtest::HeadlessHost host{qmtest::real_context(), tmp / "key"};
    std::filesystem::path entry = tmp / "config/autostart/com.vellumark.quenmar.desktop";
};

// is_enabled follows the entry file: false before enable, true after it, false again after
// disable.
TEST_F(AutostartHost, EnableWritesTheEntryAndDisableRemovesIt) {
    EXPECT_EQ(host.call("plugin:autostart|is_enabled").payload, false);

    const auto enabled = host.call("plugin:autostart|enable");
    ASSERT_TRUE(enabled.ok) << qmtest::describe(enabled);
    const std::string text = qmtest::read_file(entry);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Quenmar\n"), std::string::npos) << text;
    // The Exec line must hold the running binary's path, escaped the same way the table above
    // expects.
    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    EXPECT_NE(text.find("\nExec=" + qm::platform::desktop_exec_value({exe}) + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(host.call("plugin:autostart|is_enabled").payload, true);

    ASSERT_TRUE(host.call("plugin:autostart|disable").ok);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(host.call("plugin:autostart|is_enabled").payload, false);
    // Disabling what is not enabled is not an error.
    EXPECT_TRUE(host.call("plugin:autostart|disable").ok);
}

// This override replaces the fixture's config home for this test only, and the entry must land
// under the temporary HOME's .config instead.
TEST_F(AutostartHost, RelativeConfigHomeFallsBackToHome) {
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    qmtest::ScopedEnv relative{"XDG_CONFIG_HOME", "relative/dir"};
    qmtest::ScopedEnv home{"HOME", (tmp / "home").string()};
    ASSERT_TRUE(host.call("plugin:autostart|enable").ok);
    EXPECT_TRUE(
        std::filesystem::exists(tmp / "home/.config/autostart/com.vellumark.quenmar.desktop"));
}

}  // namespace
