// The permission set of framework commands and the HTTP allow-list, both as configured by this
// build's application document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using nlohmann::json;
using qmtest::HeadlessHost;
using qmtest::Outcome;
using qmtest::ScopedEnv;
using qmtest::TempDir;
using testing::HasSubstr;
using testing::Not;

std::vector<std::string> real_http_scope() {
    return json::parse(qmtest::real_config_json())
        .at("permissions")
        .at("httpScope")
        .get<std::vector<std::string>>();
}

TEST(Permissions, TheBuildGrants135FrameworkCommandsToTheMainWindow) {
    const qm::AppContext context = qmtest::real_context();
    EXPECT_EQ(context.permissions.commands.size(), 135u);
    EXPECT_EQ(context.permissions.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(context.permissions.local_only);
    for (const auto& name : context.permissions.commands) {
        std::string_view plugin, command;
        EXPECT_TRUE(qm::split_plugin_command(name, plugin, command)) << name;
    }
}

TEST(Permissions, ChecksCommandWindowAndOrigin) {
    const qm::AppContext context = qmtest::real_context();
    const struct {
        const char* command;
        const char* window;
        bool local;
        bool allowed;
    } cases[] = {
        {"plugin:window|title", "main", true, true},
        {"plugin:store|set", "main", true, true},
        {"plugin:http|fetch", "main", true, true},
        {"plugin:event|listen", "main", true, true},
        {"plugin:window|set_size", "main", true, false},  // not granted
        {"plugin:window|close", "main", true, false},
        {"plugin:fs|read_file", "main", true, false},
        {"plugin:Window|title", "main", true, false},  // names are exact
        {"plugin:window|title ", "main", true, false},
        {"plugin:window|title", "settings", true, false},  // another window
        {"plugin:window|title", "Main", true, false},
        {"plugin:window|title", "", true, false},
        {"plugin:window|title", "main", false, false},  // remote content in the main window
        {"plugin:store|get", "main", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.command << " from " << c.window << (c.local ? " local" : " remote"));
        const auto checked = context.permissions.check(c.command, c.window, c.local);
        EXPECT_EQ(checked.has_value(), c.allowed);
        if (!c.allowed && !checked) {
            EXPECT_EQ(checked.error().message,
                      std::string("Command ") + c.command + " not allowed by ACL");
        }
    }
}

TEST(Permissions, TheAppChecksFrameworkCommandsFirstAndHostCommandsNever) {
    TempDir tmp;
    ScopedEnv data_home("XDG_DATA_HOME", (tmp / "data").string());
    HeadlessHost host(qmtest::real_context(), tmp / "key");
    const struct {
        const char* command;
        json args;
        const char* window;
        bool local;
        bool ok;
        std::string answer;  // rejection text; for a resolved call, the answer's JSON
    } cases[] = {
        {"plugin:event|listen",
         {{"event", "dnd-changed"}, {"handler", 3}},
         "main",
         true,
         true,
         "1"},
        {"plugin:window|set_size",
         {{"width", 10}},
         "main",
         true,
         false,
         "Command plugin:window|set_size not allowed by ACL"},
        // Refused before any argument is looked at.
        {"plugin:event|listen", json::object(), "settings", true, false,
         "Command plugin:event|listen not allowed by ACL"},
        {"plugin:event|listen",
         {{"event", "x"}, {"handler", 1}},
         "main",
         false,
         false,
         "Command plugin:event|listen not allowed by ACL"},
        {"plugin:window", json::object(), "main", true, false,
         "Command plugin:window not allowed by ACL"},
        // Granted but served by no facility of this host.
        {"plugin:window|title", json::object(), "main", true, false,
         "Command plugin:window|title is not supported by this host"},
        {"plugin:notification|notify", json::object(), "main", true, false,
         "Command plugin:notification|notify is not supported by this host"},
        {"plugin:shell|open", json::object(), "main", true, false,
         "Command plugin:shell|open is not supported by this host"},
        // A headless host has no window to answer about.
        {"plugin:window|is_visible", json::object(), "main", true, false,
         "Command plugin:window|is_visible is not supported by this host"},
        {"plugin:event|listen", json::object(), "main", true, false,
         "invalid args for command `listen`: expected `event` (string) and `handler` (integer)"},
        {"plugin:event|unlisten",
         {{"event", "dnd-changed"}},
         "main",
         true,
         false,
         "invalid args for command `unlisten`: expected `event` (string) and `eventId` (integer)"},
        {"plugin:event|emit",
         {{"payload", 1}},
         "main",
         true,
         false,
         "invalid args for command `emit`: expected `event` (string)"},
        {"plugin:event|emit", {{"event", "dnd-changed"}}, "main", true, true, "null"},
        // Host commands are not framework commands: no permission check, whoever calls.
        {"get_token", json::object(), "settings", false, false, "未找到 SessionToken"},
        {"get_platform", json::object(), "", false, true, "\"windows\""},
        {"get_dnd", json::object(), "other", true, true, "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " from '" << c.window << "'"
                                        << (c.local ? " local" : " remote"));
        const Outcome out = host.call(c.command, c.args, c.window, c.local);
        ASSERT_TRUE(out.settled);
        EXPECT_EQ(out.ok, c.ok) << qmtest::describe(out);
        EXPECT_EQ(c.ok ? out.payload.dump() : out.payload.get<std::string>(), c.answer);
    }
}

TEST(UrlScope, TheConfiguredAllowListAdmitsOnlyItsOrigins) {
    auto scope = qm::UrlScope::parse(real_http_scope());
    ASSERT_TRUE(scope.has_value()) << scope.error().message;
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        // The back end: any path, query or fragment.
        {"http://127.0.0.1:8787/", true},
        {"http://127.0.0.1:8787", true},
        {"http://127.0.0.1:8787/api/v1/stations?page=2&size=50#top", true},
        {"HTTP://127.0.0.1:8787/x", true},
        {"http://127.0.0.1:8788/", false},
        {"http://127.0.0.1/", false},
        {"https://127.0.0.1:8787/", false},
        {"ftp://127.0.0.1:8787/", false},
        {"file:///etc/passwd", false},
        {"file://127.0.0.1:8787/etc/passwd", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"ws://127.0.0.1:8787/", false},
        // Tricks that put the allowed origin somewhere other than the host.
        {"http://127.0.0.1:8787@evil.com/", false},
        {"http://127.0.0.1:8787:pw@evil.com/", false},
        {"http://evil.com/http://127.0.0.1:8787/", false},
        {"http://evil.com/?u=http://127.0.0.1:8787/", false},
        {"http://evil.com#@127.0.0.1:8787/", false},
        {"http://127.0.0.1.evil.com:8787/", false},
        // Map vendor hosts: exact host and subdomains as configured.
        {"https://map.qq.com", true},
        {"https://map.qq.com/api/js?v=2", true},
        {"https://MAP.QQ.COM/x", true},
        {"https://map.qq.com./x", true},  // the same host, written fully qualified
        {"https://a.map.qq.com", true},
        {"https://a.b.map.qq.com/x", true},
        {"https://map.qq.com:443/x", true},
        {"https://map.qq.com:8443/x", false},
        {"http://map.qq.com/x", false},
        {"https://evilmap.qq.com/x", false},
        {"https://qq.com/x", false},
        {"https://map.qq.com.evil.com/x", false},
        {"https://apis.map.qq.com/ws/geocoder/v1/?address=x", true},
        {"https://gtimg.com/x", false},  // only subdomains of the static host
        {"https://a.gtimg.com/x", true},
        {"https://A.GTIMG.COM./x", true},
        {"https://evilgtimg.com/x", false},
        {"https://gtimg.com.evil.com/x", false},
        {"https://qpic.cn/x", false},
        {"https://p1.qpic.cn/x", true},
        // Local development servers.
        {"http://localhost:5000/x", true},
        {"http://LOCALHOST:5000/", true},
        {"http://localhost:5103/api", true},
        {"http://localhost:5001/", false},
        {"http://localhost/", false},
        {"https://localhost:5000/", false},
        // Not URLs at all.
        {"", false},
        {"127.0.0.1:8787/", false},
        {"//127.0.0.1:8787/", false},
        {"http://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(scope->allows(c.url), c.allowed);
        const auto checked = scope->check(c.url);
        EXPECT_EQ(checked.has_value(), c.allowed);
        if (!c.allowed && !checked) {
            EXPECT_EQ(checked.error().message,
                      std::string("url not allowed on the configured scope: ") + c.url);
        }
    }
}

TEST(UrlScope, PatternsNameSchemeHostAndPortOrAreRejected) {
    auto scope = qm::UrlScope::parse(
        {"https://api.example.com:8443/**", "http://*.example.org/**", "https://example.net/**"});
    ASSERT_TRUE(scope.has_value()) << scope.error().message;
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.example.com:8443/v1", true},
        {"https://api.example.com/v1", false},  // the pattern's port, not the default
        {"https://api.example.com:443/v1", false},
        {"http://cdn.example.org/a.js", true},
        {"http://cdn.example.org:80/a.js", true},
        {"http://example.org/a.js", false},
        {"http://cdn.example.org:8080/a.js", false},
        {"https://cdn.example.org/a.js", false},
        {"https://example.net", true},
        {"https://www.example.net", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(scope->allows(c.url), c.allowed);
    }

    for (const char* bad :
         {"https://example.com/*", "https://example.com", "https://example.com/",
          "https://example.com/api/**", "example.com/**", "ftp://example.com/**", "file:///**",
          "https://user@example.com/**", "https:///**", "https://*./**"}) {
        SCOPED_TRACE(bad);
        auto parsed = qm::UrlScope::parse({"https://ok.example.com/**", bad});
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().message, std::string("invalid url pattern: ") + bad);
    }
}

}  // namespace
