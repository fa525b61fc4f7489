// Embedded assets (lookup fallbacks, brotli, the header policy) and the error texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using qmtest::embed;
using testing::HasSubstr;

// Splits at every occurrence of sep and keeps empty pieces. For "a; b" the first find hits at 1,
// which pushes "a" and sets start to 3; no more matches, so "b" is pushed. A text with no
// separator yields one piece, and "" yields {""}.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find(sep, start)) != std::string::npos; start = at + sep.size())
        out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}

// embed comes from the fixtures and yields compressed bytes, which load_asset and brotli_decode
// turn back into the text.
qm::EmbeddedAssets site() {
    qm::EmbeddedAssets a;
    a.files.emplace("/index.html", embed(qmtest::kIndexPage));
    a.files.emplace("/x.html", embed("<html><head></head><body>x</body></html>"));
    a.files.emplace("/x", embed("plain x"));  // absent in the second table below
    a.files.emplace("/dir/index.html", embed("<html><head></head><body>dir</body></html>"));
    a.files.emplace("/img/logo.png", embed("\x89PNG fake"));
    a.files.emplace("/assets/app-1a2b.js", embed("console.log(1)"));
    return a;
}

TEST(Assets, EveryPathResolvesToAKeyWithTheFallbacks) {
    qm::EmbeddedAssets assets = site();
    // Without the exact key, "/x" must take the ".html" fallback; the unmodified site() is used
    // below to show that an exact key wins.
    assets.files.erase("/x");
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/settings", "/index.html"},  // a route of the single-page app
        {"/settings/profile", "/index.html"},
        {"/img/missing.png", "/index.html"},
        {"/img/logo.png", "/img/logo.png"},
        {"img/logo.png", "/img/logo.png"},
        {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
        {"/x", "/x.html"},
        {"/x.html", "/x.html"},
        {"/dir", "/dir/index.html"},
        {"/dir/", "/dir/index.html"},
    };
    // The rows imply this order: exact key, then key + ".html", then key + "/index.html", else
    // "/index.html". A missing leading slash is added and a trailing slash is ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(assets.resolve(c.path), std::optional<std::string>(c.key));
    }
    // An existing key is served as itself before any fallback.
    EXPECT_EQ(site().resolve("/x"), std::optional<std::string>("/x"));
    // With no "/index.html" there is nothing to fall back to, so the result is empty.
    EXPECT_EQ(qm::EmbeddedAssets{}.resolve("/"), std::nullopt);
}

TEST(Assets, LoadingDecodesTheResolvedAssetWithItsType) {
    const qm::EmbeddedAssets assets = site();
    const struct {
        const char* path;
        const char* key;
        const char* mime;
        bool html;
        std::string bytes;
    } cases[] = {
        {"/settings", "/index.html", "text/html", true, std::string(qmtest::kIndexPage)},
        {"/dir", "/dir/index.html", "text/html", true,
         "<html><head></head><body>dir</body></html>"},
        {"/img/logo.png", "/img/logo.png", "image/png", false, "\x89PNG fake"},
        {"/assets/app-1a2b.js", "/assets/app-1a2b.js", "text/javascript", false, "console.log(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // load_asset resolves the path as resolve does and then decodes it; html is true only for
        // the text/html rows.
        auto served = qm::load_asset(assets, c.path);
        ASSERT_TRUE(served.has_value()) << served.error().message;
        EXPECT_EQ(served->key, c.key);
        EXPECT_EQ(served->mime, c.mime);
        EXPECT_EQ(served->html, c.html);
        EXPECT_EQ(served->bytes, c.bytes);
    }
    auto none = qm::load_asset(qm::EmbeddedAssets{}, "/app.js");
    ASSERT_FALSE(none.has_value());
    // The message carries the requested path, since no key was found.
    EXPECT_EQ(none.error().message, "asset not found: /app.js");
}

// The map frame's files and the application's share one table but no origin: each host serves
// only its own, so the application's origin never runs the page that hosts the vendor's scripts.
TEST(Assets, TheMapFramesFilesAreServedOnItsHostAloneAndNothingElseIs) {
    qm::EmbeddedAssets assets = site();
    assets.files.emplace("/map-frame/index.html",
                         embed("<html><head></head><body>frame</body></html>"));
    assets.files.emplace("/map-frame/assets/index-9z.js", embed("frame()"));
    const struct {
        const char* path;
        std::optional<std::string> app;    // the key the application's host serves
        std::optional<std::string> frame;  // the key the frame's host serves
    } cases[] = {
        {"/map-frame/index.html", "/index.html", "/map-frame/index.html"},
        {"/map-frame/assets/index-9z.js", "/index.html", "/map-frame/assets/index-9z.js"},
        {"/map-frame", "/index.html", std::nullopt},
        {"/map-frame/", "/index.html", std::nullopt},
        {"/map-frame/missing.js", "/index.html", std::nullopt},
        {"/map-frame/../index.html", "/index.html", std::nullopt},
        {"/", "/index.html", std::nullopt},
        {"/index.html", "/index.html", std::nullopt},
        {"/assets/app-1a2b.js", "/assets/app-1a2b.js", std::nullopt},
        {"/settings", "/index.html", std::nullopt},
    };
    // On the application's host every "/map-frame" path takes the single-page fallback to
    // "/index.html", so frame files are never served there. On the frame's host only exact keys
    // under "/map-frame/" are served, with no fallback and no "../" normalisation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(assets.resolve(c.path), c.app);
        EXPECT_EQ(assets.resolve_map_frame(c.path), c.frame);
    }
    // AssetSite::MapFrame makes load_asset resolve through the frame's rules.
    auto frame = qm::load_asset(assets, "/map-frame/index.html", qm::AssetSite::MapFrame);
    ASSERT_TRUE(frame.has_value()) << frame.error().message;
    EXPECT_TRUE(frame->html);
    EXPECT_EQ(frame->bytes, "<html><head></head><body>frame</body></html>");
    // Outside its own files the frame's host refuses with the same "asset not found" text as a
    // missing asset.
    auto refused = qm::load_asset(assets, "/index.html", qm::AssetSite::MapFrame);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "asset not found: /index.html");
}

// What the build puts in the two policies: the application's own document admits no script of
// the map vendor and no eval; the frame admits the vendor; both refuse plugins, a changed base
// address and form submissions; only the application's lets the frame in.
TEST(HeaderPolicy, TheApplicationAndTheMapFrameEachHaveTheirOwn) {
    const qm::AppContext c = qmtest::real_context();
    ASSERT_EQ(c.map_frame_host, "map");
    // A directive matches by its exact name or by its name followed by a space, so
    // "script-src-elem" is never taken for "script-src". A missing directive becomes a marker that
    // fails every equality check.
    const auto directive = [](const std::string& policy, const std::string& name) {
        for (const auto& d : split(policy, "; "))
            if (d == name || d.starts_with(name + " ")) return d;
        return std::string("<missing " + name + ">");
    };
    const std::string app_script = directive(c.csp, "script-src");
    EXPECT_THAT(app_script, testing::Not(HasSubstr("'unsafe-eval'")));
    EXPECT_THAT(app_script, testing::Not(HasSubstr("map.qq.com")));
    EXPECT_THAT(app_script, testing::Not(HasSubstr("gtimg.com")));
    // The leading space makes the match a whole source: the application's scheme with the frame's
    // host.
    EXPECT_THAT(directive(c.csp, "frame-src"), HasSubstr(" quenmar://map"));
    EXPECT_EQ(directive(c.csp, "frame-ancestors"), "frame-ancestors 'none'");

    const std::string frame_script = directive(c.map_frame_csp, "script-src");
    EXPECT_THAT(frame_script, HasSubstr(" https://map.qq.com "));
    EXPECT_THAT(frame_script, HasSubstr(" https://*.gtimg.com "));
    // The frame's policy names neither the bridge nor the application's scheme, so the frame
    // cannot reach them.
    EXPECT_THAT(c.map_frame_csp, testing::Not(HasSubstr("ipc")));
    EXPECT_THAT(c.map_frame_csp, testing::Not(HasSubstr("quenmar:")));

    // The loop runs over pointers so the trace can print each whole policy.
    for (const std::string* policy : {&c.csp, &c.map_frame_csp}) {
        SCOPED_TRACE(*policy);
        EXPECT_EQ(directive(*policy, "object-src"), "object-src 'none'");
        EXPECT_EQ(directive(*policy, "base-uri"), "base-uri 'none'");
        EXPECT_EQ(directive(*policy, "form-action"), "form-action 'none'");
    }
}

TEST(Assets, MimeTypeFollowsTheExtension) {
    const struct {
        const char* key;
        const char* mime;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/a/app.js", "text/javascript"},
        {"/worker.mjs", "text/javascript"},
        {"/style.css", "text/css"},
        {"/data.json", "application/json"},
        {"/logo.svg", "image/svg+xml"},
        {"/logo.png", "image/png"},
        {"/photo.jpg", "image/jpeg"},
        {"/favicon.ico", "image/x-icon"},
        {"/font.woff2", "font/woff2"},
        {"/font.woff", "font/woff"},
        {"/core.wasm", "application/wasm"},
        {"/app.js.map", "application/octet-stream"},
        {"/README", "application/octet-stream"},
    };
    // Only the last extension counts: "/app.js.map" and the extensionless "/README" both fall back
    // to application/octet-stream.
    for (const auto& c : cases) EXPECT_EQ(qm::mime_for(c.key), c.mime) << c.key;
}

TEST(Assets, BrotliDecodesWholeStreamsAndRejectsBrokenOnes) {
    std::string big;  // more than one 64 KiB output buffer
    // Growing past 300 KiB forces the decoder through several 64 KiB output buffers, so joining
    // those buffers is tested.
    for (int i = 0; big.size() < 300 * 1024; ++i) big += "line " + std::to_string(i * 7919) + "\n";
    const qm::EmbeddedAsset blob = embed(big);
    // blob holds the compressed bytes that embed produced from big.
    auto whole = qm::brotli_decode(blob.data, blob.size);
    ASSERT_TRUE(whole.has_value()) << whole.error().message;
    EXPECT_EQ(*whole, big);

    const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37, 0xde, 0xad, 0xbe, 0xef};
    const struct {
        const char* name;
        const unsigned char* data;
        size_t size;
    } broken[] = {
        {"garbage", garbage, sizeof garbage},
        {"truncated", blob.data, blob.size / 2},
        {"no bytes", blob.data, 0},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        auto decoded = qm::brotli_decode(b.data, b.size);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message, "corrupt embedded asset");
    }
}

// policy_with_hashes appends the hashes in the given order to the script-src directive only and
// leaves every other directive byte for byte.
TEST(HeaderPolicy, HashesExtendScriptSrcOnlyAndKeepTheDirectiveOrder) {
    const std::string csp = qmtest::real_context().csp;
    const std::vector<std::string> hashes = {"'sha256-AAAA'", "'sha256-BBBB'"};
    const auto before = split(csp, "; ");
    const auto after = split(qm::policy_with_hashes(csp, hashes), "; ");
    // An equal count shows that no directive was added or merged.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i]);
        if (before[i].starts_with("script-src "))
            EXPECT_EQ(after[i], before[i] + " 'sha256-AAAA' 'sha256-BBBB'");
        else
            EXPECT_EQ(after[i], before[i]);
    }

    const struct {
        const char* csp;
        const char* expected;
    } cases[] = {
        {"default-src 'self'; script-src 'self'; style-src 'self'",
         "default-src 'self'; script-src 'self' 'h1'; style-src 'self'"},
        {"script-src 'self'", "script-src 'self' 'h1'"},
        {"default-src 'self'; script-src", "default-src 'self'; script-src 'h1'"},
        // Look-alikes of the directive name are left alone.
        {"script-src-elem 'self'; script-src 'self'",
         "script-src-elem 'self'; script-src 'self' 'h1'"},
        {"default-src https://script-src.example.com; script-src 'self'",
         "default-src https://script-src.example.com; script-src 'self' 'h1'"},
        {"default-src https://cdn.example.com/script-src; script-src 'self'",
         "default-src https://cdn.example.com/script-src; script-src 'self' 'h1'"},
    };
    // The rows show that a bare "script-src" gains its first source, and that names inside other
    // directives' sources or under longer directive names are not matched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csp);
        EXPECT_EQ(qm::policy_with_hashes(c.csp, {"'h1'"}), c.expected);
    }
    // An empty hash list returns the policy unchanged.
    EXPECT_EQ(qm::policy_with_hashes(csp, {}), csp);
}

// The new meta goes right after the opening head tag (with attributes, in any case). Without a
// head it goes after <html>, then after the doctype, else at the start. An existing meta is kept
// after it, and &, ", < and > are escaped as entities while single quotes stay.
TEST(HeaderPolicy, TheMetaComesFirstInTheHeadWithItsAttributeEscaped) {
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; "
        "script-src 'sha256-a&amp;b' &quot;x&quot; &lt;y&gt;\">";
    const std::string policy = "default-src 'self'; script-src 'sha256-a&b' \"x\" <y>";
    const struct {
        std::string page;
        std::string expected;
    } cases[] = {
        {"<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
         "content=\"default-src 'self'\"><title>t</title></head><body></body></html>",
         "<!doctype html><html><head>" + meta +
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
             "'self'\"><title>t</title></head><body></body></html>"},
        {"<html><head lang=\"zh\"><title>t</title></head></html>",
         "<html><head lang=\"zh\">" + meta + "<title>t</title></head></html>"},
        // Without a head: after <html> (never before the doctype, which would mean quirks mode).
        {"<html><body><header>h</header></body></html>",
         "<html>" + meta + "<body><header>h</header></body></html>"},
        {"<!DOCTYPE html><body></body>", "<!DOCTYPE html>" + meta + "<body></body>"},
        {"<HTML><HEAD><title>t</title></HEAD></HTML>",
         "<HTML><HEAD>" + meta + "<title>t</title></HEAD></HTML>"},
        {"<p>fragment</p>", meta + "<p>fragment</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(qm::inject_header_policy(c.page, policy), c.expected);
    }
}

// os_error_text appends " (os error N)" to the system text. hresult_text prints "0x" and eight
// upper-case, zero-padded hex digits, e.g. 0x1 becomes "0x00000001".
TEST(ErrorText, SystemCodesAndHresults) {
    EXPECT_EQ(qm::os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(qm::os_error_text(13), "Permission denied (os error 13)");
    EXPECT_EQ(qm::os_error_text("Access is denied.", 5), "Access is denied. (os error 5)");
    const struct {
        std::uint32_t hr;
        const char* text;
    } cases[] = {
        {0x80070005u, "0x80070005"}, {0x1u, "0x00000001"},        {0x0u, "0x00000000"},
        {0xdeadbeefu, "0xDEADBEEF"}, {0xffffffffu, "0xFFFFFFFF"}, {0x8007000Eu, "0x8007000E"},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::hresult_text(c.hr), c.text);
}

}  // namespace
