// Versions and the application context built from the configuration document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using nlohmann::json;
using testing::StartsWith;

// Each row is compared whole with the expected SemVer, so the fourth field pins the pre-release
// text: one leading 'v' is accepted, build metadata after '+' is dropped, and
// "6.1.68-rc.2+sha.5114f85" gives {6, 1, 68, "rc.2"}.
TEST(SemVer, ParsesReleasesPrefixedAndPreReleaseVersions) {
    const struct {
        const char* text;
        qm::SemVer expected;
    } cases[] = {
        {"6.1.68", {6, 1, 68, ""}},
        {"v6.1.68", {6, 1, 68, ""}},
        {"0.0.0", {0, 0, 0, ""}},
        {"10.20.30", {10, 20, 30, ""}},
        {"6.1.68-beta.1", {6, 1, 68, "beta.1"}},
        {"6.1.68-rc-1", {6, 1, 68, "rc-1"}},
        {"6.1.68+build.7", {6, 1, 68, ""}},
        {"6.1.68-rc.2+sha.5114f85", {6, 1, 68, "rc.2"}},
    };
    for (const auto& c : cases) {
        // The loop shares one set of assertion lines, so the trace labels each failure with its
        // input text.
        SCOPED_TRACE(c.text);
        auto v = qm::parse_semver(c.text);
        // ASSERT ends this case before an empty result is dereferenced, and the streamed message
        // shows why parsing failed.
        ASSERT_TRUE(v.has_value()) << v.error().message;
        EXPECT_EQ(*v, c.expected);
    }
}

// Both rejection tests use this. Each text must fail, and the message must be "invalid version: "
// followed by the input unchanged, so the caller's own text is echoed back.
void expect_rejected(std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        // PrintToString quotes the text, which keeps cases like "", " 6.1.68" and "6.1.68 " apart
        // in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        auto v = qm::parse_semver(text);
        EXPECT_FALSE(v.has_value());
        // error() is read only when there is no value, so a text that is wrongly accepted gives
        // one failure rather than also reading an absent error.
        if (!v) {
            EXPECT_EQ(v.error().message, std::string("invalid version: ") + text);
        }
    }
}

TEST(SemVer, RejectsTextsThatAreNotVersions) {
    // The rows cover missing and extra components, empty components, non-digits, leading zeros,
    // signs, surrounding spaces, a doubled 'v' and an oversized component.
    expect_rejected({"",         "v",       "6",       "6.1",      "6.1.",
                     "6.1.68.1", "6..68",   ".1.68",   "a.b.c",    "6.1.x",
                     "06.1.68",  "6.01.68", "6.1.068", "-6.1.68",  "+6.1.68",
                     "6.-1.68",  " 6.1.68", "6.1.68 ", "vv6.1.68", "99999999999.0.0"});
}

// Pre-release identifiers are non-empty runs of [0-9A-Za-z-]; numeric ones have no leading zero.
TEST(SemVer, RejectsMalformedPreReleaseIdentifiers) {
    // Each text breaks one rule of the comment above: an empty identifier list, an empty
    // identifier at the start, middle or end, a character outside the set, and "01" as a numeric
    // identifier with a leading zero.
    expect_rejected({"6.1.68-", "6.1.68-beta..1", "6.1.68-.beta", "6.1.68-beta.", "6.1.68-beta_1",
                     "6.1.68-beta 1", "6.1.68-01"});
}

// One row of the precedence table that both ordering tests walk.
struct Order {
    const char* a;
    const char* b;
    int order;  // sign of a compared with b
};
// Numeric fields compare as numbers, and 'v' and build metadata are ignored. A pre-release ranks
// below its release, and pre-release identifiers compare one by one, numeric below alphanumeric,
// with a shorter list below a longer one when it is equal so far. For example, "beta.2" <
// "beta.11" because 2 < 11.
const Order kOrders[] = {
    {"6.1.68", "6.1.69", -1},
    {"6.2.0", "6.1.68", 1},
    {"7.0.0", "6.99.99", 1},
    {"6.10.0", "6.9.0", 1},  // numbers, not text
    {"v6.1.68", "6.1.68", 0},
    {"6.1.68+a", "6.1.68+b", 0},
    {"6.1.68-beta", "6.1.68", -1},
    {"6.1.69-alpha", "6.1.68", 1},
    {"1.0.0-alpha", "1.0.0-alpha.1", -1},
    {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
    {"1.0.0-alpha.beta", "1.0.0-beta", -1},
    {"1.0.0-beta.2", "1.0.0-beta.11", -1},
    {"1.0.0-beta.11", "1.0.0-rc.1", -1},
    {"1.0.0-rc.1", "1.0.0", -1},
};

TEST(SemVer, OrdersByPrecedence) {
    for (const auto& c : kOrders) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        auto a = qm::parse_semver(c.a);
        auto b = qm::parse_semver(c.b);
        ASSERT_TRUE(a && b);
        // The result is compared with equality, so compare_semver must return exactly -1, 0 or 1,
        // not just any value of the right sign.
        EXPECT_EQ(qm::compare_semver(*a, *b), c.order);
        // Swapping the operands must negate the result; for equal rows -0 is still 0.
        EXPECT_EQ(qm::compare_semver(*b, *a), -c.order);
    }
}

// SemVer is ordered with <, <=> and friends too; those must not disagree with the precedence.
TEST(SemVer, ComparisonOperatorsFollowThePrecedence) {
    for (const auto& c : kOrders) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        auto a = qm::parse_semver(c.a);
        auto b = qm::parse_semver(c.b);
        ASSERT_TRUE(a && b);
        // Both < and > are checked, so rows with order 0 need both to be false.
        EXPECT_EQ(*a < *b, c.order < 0);
        EXPECT_EQ(*a > *b, c.order > 0);
    }
}

TEST(AppContext, IsBuiltFromTheConfigurationDocument) {
    // The fixture builds the context from the real configuration document, so these literals
    // mirror that document.
    const qm::AppContext c = qmtest::real_context();
    EXPECT_EQ(c.product_name, "Quenmar");
    EXPECT_EQ(c.version, "6.1.68");
    EXPECT_EQ(c.semver, (qm::SemVer{6, 1, 68, ""}));
    EXPECT_EQ(c.identifier, "com.vellumark.quenmar");
    EXPECT_EQ(c.origin(), "quenmar://localhost");
    ASSERT_NE(c.window("main"), nullptr);
    EXPECT_EQ(c.window("main")->width, 1280);
    EXPECT_EQ(c.window("main")->min_height, 640);
    // An unknown label yields nullptr rather than a failure.
    EXPECT_EQ(c.window("other"), nullptr);
    EXPECT_EQ(c.updater.install_mode, "quiet");
    EXPECT_EQ(c.updater.endpoints,
              std::vector<std::string>{"http://127.0.0.1:8787/updates/latest.json"});
    EXPECT_THAT(c.csp, StartsWith("default-src 'self' quenmar: ipc: http://ipc.localhost; "));
    EXPECT_TRUE(c.assets.files.contains("/index.html"));
}

// A document the host cannot run with is a fatal error of the thread that builds it.
TEST(AppContext, AnUnusableDocumentIsAFatalError) {
    // Each document is the fixture's small configuration with exactly one change, so each case
    // isolates one cause.
    const auto edit = [](std::function<void(json&)> change) {
        json doc = qmtest::small_config();
        change(doc);
        return doc.dump();
    };
    const struct {
        const char* name;
        std::string document;
        bool with_index;
        std::string message;  // a prefix of the panic message
    } cases[] = {
        {"not JSON", "{\"productName\": ", true, "invalid application configuration: "},
        {"no version", edit([](json& d) { d.erase("version"); }), true,
         "invalid application configuration: "},
        {"bad version", edit([](json& d) { d["version"] = "six"; }), true, "invalid version: six"},
        {"bad scope", edit([](json& d) { d["permissions"]["httpScope"] = {"ftp://x.com/**"}; }),
         true, "invalid url pattern: ftp://x.com/**"},
        {"bad endpoint",
         edit([](json& d) { d["plugins"]["updater"]["endpoints"] = {"not a url"}; }), true,
         "invalid updater endpoint in the application configuration: not a url"},
        {"no main window", edit([](json& d) { d["app"]["windows"][0]["label"] = "settings"; }),
         true, "the application configuration has no window labelled main"},
        {"no index page", edit([](json&) {}), false, "the embedded assets have no /index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // It is static so that the lambda given to set_panic_hook can reach it without a capture.
        static std::vector<qm::PanicInfo> seen;
        // Cleared for each case, so the size check counts only this case's panics.
        seen.clear();
        qm::set_panic_hook([](const qm::PanicInfo& info) { seen.push_back(info); });
        // catch_panic returns false when the body panicked; the hook must already have recorded
        // that panic.
        const bool built = qm::catch_panic([&] {
            (void)qm::build_app_context(
                c.document, c.with_index ? qmtest::index_only_assets() : qm::EmbeddedAssets{}, {});
        });
        // The hook is removed before any ASSERT can leave the loop, so a failing case never leaves
        // it installed for later tests.
        qm::set_panic_hook(nullptr);
        EXPECT_FALSE(built);
        // Exactly one panic is expected: building stops at the first problem.
        ASSERT_EQ(seen.size(), 1u);
        ASSERT_TRUE(seen[0].message);
        // Only a prefix is checked, because for the broken JSON and the missing version a parser
        // detail follows the fixed text.
        EXPECT_THAT(*seen[0].message, StartsWith(c.message));
    }
}

}  // namespace
