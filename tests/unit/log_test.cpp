// The log line, the filter and the one-record-one-line rule, through the installed logger.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "base/local_time.h"
#include "fixtures.h"

namespace {

using qm::log::Level;
using qmtest::LogCapture;
using qmtest::ScopedEnv;
using testing::ElementsAre;

TEST(LogLine, EveryLevelHasTheHostLayoutWithLocalMillisecondTime) {
    const std::regex layout(
        R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})\] \[([A-Z]+)\] \[quenmar::tray\] tray ready\n$)");
    const struct {
        Level level;
        const char* name;
    } cases[] = {{Level::Error, "ERROR"},
                 {Level::Warn, "WARN"},
                 {Level::Info, "INFO"},
                 {Level::Debug, "DEBUG"},
                 {Level::Trace, "TRACE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log("trace");
        const std::string before = qm::format_local_time_now();
        qm::log::emit(c.level, "quenmar::tray", "tray {}", "ready");
        const std::string after = qm::format_local_time_now();
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[0], m, layout)) << lines[0];
        // The level is not padded ("[WARN]", never "[WARN ]").
        EXPECT_EQ(m[2].str(), c.name);
        // Fixed-width text: ordering the texts orders the instants.
        EXPECT_LE(before, m[1].str());
        EXPECT_LE(m[1].str(), after);
    }
}

TEST(LogLine, LocalTimeIsZoneAdjustedWithThreeDigitMilliseconds) {
    using std::chrono::milliseconds;
    const std::chrono::system_clock::time_point epoch{};
    const struct {
        const char* tz;
        std::chrono::system_clock::time_point t;
        const char* expected;
    } cases[] = {
        {"UTC0", epoch + milliseconds(1234), "1970-01-01 00:00:01.234"},
        {"UTC0", epoch + milliseconds(5), "1970-01-01 00:00:00.005"},
        {"UTC0", epoch - milliseconds(1), "1969-12-31 23:59:59.999"},
        {"UTC0", epoch - milliseconds(1500), "1969-12-31 23:59:58.500"},
        {"UTC0", epoch + milliseconds(1709210096789), "2024-02-29 12:34:56.789"},
        {"XST-8", epoch, "1970-01-01 08:00:00.000"},
        {"XST-8", epoch + milliseconds(1709210096789), "2024-02-29 20:34:56.789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.expected);
        ScopedEnv tz("TZ", c.tz);
        ::tzset();
        EXPECT_EQ(qm::format_local_time(c.t), c.expected);
    }
    ::tzset();  // back to the zone of the run
}

TEST(LogFilter, DirectivesDecideWhichRecordsReachTheSink) {
    const struct {
        const char* spec;
        Level level;
        const char* target;
        bool logged;
    } cases[] = {
        {"info", Level::Info, "quenmar", true},
        {"info", Level::Debug, "quenmar", false},
        {"info", Level::Error, "framework::store", true},
        // The start-up banner is an info record: "warn" hides it.
        {"warn", Level::Info, "quenmar", false},
        {"warn", Level::Warn, "quenmar", true},
        {"warn,quenmar::tray=debug", Level::Debug, "quenmar::tray", true},
        {"warn,quenmar::tray=debug", Level::Trace, "quenmar::tray", false},
        {"warn,quenmar::tray=debug", Level::Debug, "quenmar::tray::icon", true},
        {"warn,quenmar::tray=debug", Level::Debug, "quenmar::trayicon", false},
        {"warn,quenmar::tray=debug", Level::Info, "quenmar", false},
        {"warn,quenmar::tray=debug", Level::Info, "quenmar::commands", false},
        // The longest matching target wins, whatever the order.
        {"quenmar::tray=debug,quenmar=error", Level::Debug, "quenmar::tray", true},
        {"quenmar=error,quenmar::tray=debug", Level::Warn, "quenmar::commands", false},
        {"WARN", Level::Warn, "quenmar", true},
        {" info , quenmar::commands = off ", Level::Error, "quenmar::commands", false},
        {" info , quenmar::commands = off ", Level::Info, "quenmar", true},
        {"off", Level::Error, "quenmar", false},
        {"", Level::Info, "quenmar", true},
        {"", Level::Debug, "quenmar", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "spec '" << c.spec << "' level " << qm::log::level_name(c.level)
                     << " target " << c.target);
        LogCapture log(c.spec);
        qm::log::emit(c.level, c.target, "Quenmar v{} 启动成功", "6.1.68");
        EXPECT_EQ(log.lines().size(), c.logged ? 1u : 0u);
    }
}

TEST(LogFilter, BadDirectivesAreReportedAndTheRestStillApplies) {
    std::vector<std::string> problems;
    const auto filter =
        qm::log::Filter::parse("warn,quenmar::tray=loud,=debug,quenmar::commands=debug", &problems);
    EXPECT_THAT(problems, ElementsAre("quenmar::tray=loud", "=debug"));
    EXPECT_TRUE(filter.enabled(Level::Debug, "quenmar::commands"));
    EXPECT_TRUE(filter.enabled(Level::Warn, "quenmar::tray"));
    EXPECT_FALSE(filter.enabled(Level::Info, "quenmar::tray"));  // the bad level did not apply
    EXPECT_FALSE(filter.enabled(Level::Info, "quenmar"));
}

TEST(LogFilter, EnvironmentConfigDefaultsToInfoAndWarnsAboutBadParts) {
    const struct {
        std::optional<std::string> env;
        bool info_logged;
        bool debug_tray_logged;
        const char* warning;  // expected on standard error, "" for none
    } cases[] = {
        {std::nullopt, true, false, ""},
        {"", true, false, ""},
        {"warn", false, false, ""},
        {"warn,quenmar::tray=debug,bogus=loud", false, true,
         "warning: invalid logging directive 'bogus=loud' in QUENMAR_LOG, ignoring it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.value_or("<unset>"));
        ScopedEnv env(qm::log::kFilterEnv, c.env);
        ScopedEnv style(qm::log::kStyleEnv, std::nullopt);
        testing::internal::CaptureStderr();
        auto config = qm::log::config_from_env(quenmar::format_log_record);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        LogCapture log(config.filter);
        qm::log::info("quenmar", "Quenmar v{} 启动成功", "6.1.68");
        qm::log::debug("quenmar::tray", "tray icon set");
        EXPECT_EQ(log.matching("启动成功").size(), c.info_logged ? 1u : 0u);
        EXPECT_EQ(log.matching("tray icon set").size(), c.debug_tray_logged ? 1u : 0u);
    }
}

TEST(LogLine, LineBreaksInAMessageAreEscapedSoOneRecordIsOneLine) {
    const struct {
        const char* message;
        const char* escaped;
    } cases[] = {
        {"plain", "plain"},
        {"first\nsecond", "first\\nsecond"},
        {"a\r\nb", "a\\r\\nb"},
        {"\n\nend\r", "\\n\\nend\\r"},
        {"already \\n escaped", "already \\n escaped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(qm::log::escape_line_breaks(c.message), c.escaped);
        LogCapture log;
        qm::log::info("quenmar::commands", "{}", c.message);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(
            lines[0].ends_with(std::string("] [INFO] [quenmar::commands] ") + c.escaped + "\n"))
            << lines[0];
        EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '\n'), 1);
        EXPECT_EQ(lines[0].find('\r'), std::string::npos);
    }
}

}  // namespace
