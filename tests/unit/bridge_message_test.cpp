// Reading the page's bridge messages: every message whose id can be read is answerable, and
// nothing the page sends is parsed beyond the size and depth bounds.

#include <gtest/gtest.h>

#include <string>

#include "framework/bridge_message.h"

namespace {

using nlohmann::json;
using qm::BridgeMessage;
using qm::read_bridge_message;

BridgeMessage read(const std::u16string& text) { return read_bridge_message(text); }

// The outer object and the args object add two levels to the depth arrays. So kMaxBridgeDepth - 2
// reaches exactly the limit, and kMaxBridgeDepth - 1 goes one level past it.
std::u16string nested(int depth, const std::u16string& id_part) {
    std::u16string s = u"{" + id_part + u",\"cmd\":\"plugin:event|emit\",\"args\":{\"payload\":";
    s += std::u16string(depth, u'[');
    s += std::u16string(depth, u']');
    s += u"}}";
    return s;
}

// The id is taken from the top level even when the rest is refused, so the page can still be
// answered. It must be an integer, and a nested "id" does not count.
TEST(BridgeMessage, RefusalsKeepTheIdWhereItCanBeRead) {
    const struct {
        const char* name;
        std::u16string text;
        std::optional<std::int64_t> id;
        std::string error;  // empty: a call
    } cases[] = {
        {"plain call", uR"({"id":7,"cmd":"get_dnd","args":{}})", 7, ""},
        {"id after the command", uR"({"cmd":"get_dnd","id":8})", 8, ""},
        {"broken JSON after the id", uR"({"id":9,"cmd":"get_dnd","args":{)", 9,
         "bridge message refused: not valid JSON"},
        {"NaN is not JSON", uR"({"id":10,"cmd":"set_dnd","args":{"enabled":NaN}})", 10,
         "bridge message refused: not valid JSON"},
        {"command not a string", uR"({"id":11,"cmd":5})", 11,
         "bridge message refused: `cmd` must be a string"},
        {"no command", uR"({"id":12})", 12, "bridge message refused: `cmd` must be a string"},
        {"id only inside a nested object", uR"({"x":{"id":3},"cmd":"a"})", std::nullopt,
         "bridge message refused: `id` must be an integer"},
        {"fractional id", uR"({"id":1.5,"cmd":"a"})", std::nullopt,
         "bridge message refused: `id` must be an integer"},
        {"string id", uR"({"id":"1","cmd":"a"})", std::nullopt,
         "bridge message refused: `id` must be an integer"},
        {"not an object", uR"([{"id":1}])", std::nullopt,
         "bridge message refused: not a JSON object"},
        {"empty", u"", std::nullopt, "bridge message refused: not valid JSON"},
        {"deepest allowed", nested(qm::kMaxBridgeDepth - 2, u"\"id\":13"), 13, ""},
        {"one level too deep", nested(qm::kMaxBridgeDepth - 1, u"\"id\":14"), 14,
         "bridge message refused: nested deeper than 128 levels"},
        {"200,000 levels", nested(200'000, u"\"id\":15"), 15,
         "bridge message refused: nested deeper than 128 levels"},
        {"unbalanced depth", u"{\"id\":16,\"a\":" + std::u16string(100'000, u'{'), 16,
         "bridge message refused: nested deeper than 128 levels"},
        {"brackets inside strings do not count",
         u"{\"id\":17,\"cmd\":\"" + std::u16string(1000, u'[') + u"\"}", 17, ""},
    };
    // An empty error marks an accepted call; the cases with 200,000 levels and unbalanced braces
    // show that depth is refused before any full parse.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BridgeMessage m = read(c.text);
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(m.error, c.error);
    }
}

TEST(BridgeMessage, TooLongIsRefusedWithItsId) {
    std::u16string text = uR"({"id":21,"cmd":"store_set","args":{"v":")";
    // The string alone is already the limit, so the surrounding JSON pushes the text past it while
    // the id stays readable.
    text += std::u16string(qm::kMaxBridgeMessageChars, u'a');
    text += u"\"}}";
    const BridgeMessage m = read(text);
    EXPECT_EQ(m.id, 21);
    EXPECT_EQ(m.error, "bridge message refused: longer than 8388608 characters");
    // Other code can produce the same refusal through bridge_too_large_text, so the two texts must
    // not drift apart.
    EXPECT_EQ(m.error, qm::bridge_too_large_text());
}

// Unpaired surrogates, whether escaped or raw, decode to U+FFFD (UTF-8 EF BF BD), while a valid
// pair becomes one four-byte UTF-8 character.
TEST(BridgeMessage, LoneSurrogatesReadAsReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::u16string title;  // inside the JSON string
        std::string expected;
    } cases[] = {
        {"escaped lone high", uR"(a\ud800b)", "a" + fffd + "b"},
        {"escaped lone low", uR"(\uDC00)", fffd},
        {"escaped high at the end", uR"(x\uD83D)", "x" + fffd},
        {"escaped high before a non-surrogate escape", uR"(\ud800\u0041)", fffd + "A"},
        {"escaped pair kept", uR"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
        {"raw lone high", std::u16string{u'a', char16_t(0xD800), u'b'}, "a" + fffd + "b"},
        {"raw lone low", std::u16string{char16_t(0xDFFF)}, fffd},
        {"raw pair kept", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {"escaped backslash before u", uR"(\\ud800)", "\\ud800"},
        {"plain Chinese", u"新订单", "新订单"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the title varies, so each row tests string decoding alone.
        const BridgeMessage m =
            read(u"{\"id\":1,\"cmd\":\"show_toast\",\"args\":{\"title\":\"" + c.title + u"\"}}");
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(m.args.at("title").get<std::string>(), c.expected);
    }
    // A raw lone surrogate outside any string still leaves a readable id and a clear refusal.
    const BridgeMessage outside = read(
        std::u16string{u'{', u'"', u'i', u'd', u'"', u':', u'4', u',', char16_t(0xD800), u'}'});
    EXPECT_EQ(outside.id, 4);
    EXPECT_EQ(outside.error, "bridge message refused: not valid JSON");
}

}  // namespace
