/*
 * Reads one bridge message from UTF-16 text. An allocation-free scan first finds the nesting depth
 * and the top-level id. The length and depth limits are checked next, and only then is the text
 * converted to UTF-8 and parsed. The scanned id is kept on refusals made before or during parsing,
 * so such a refusal can name its call. It is dropped when the parsed value is not an object or its
 * id is not an int64 integer.
 */
#include "framework/bridge_message.h"

#include <fmt/format.h>

#include <limits>

namespace qm {
namespace {

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool is_high(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The four hex digits of a `\uXXXX` escape whose `u` is at `at`, or nothing.
std::optional<std::uint32_t> escape_value(std::u16string_view text, std::size_t at) {
    // Exactly four hex digits must follow the 'u', at positions at+1 through at+4, so at+4 must
    // still be inside the text.
    if (at + 4 >= text.size() || text[at] != u'u') return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = at + 1; i <= at + 4; ++i) {
        const char16_t c = text[i];
        v <<= 4;
        if (c >= u'0' && c <= u'9')
            v |= c - u'0';
        else if (c >= u'a' && c <= u'f')
            v |= c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            v |= c - u'A' + 10;
        else
            return std::nullopt;
    }
    return v;
}

// An integer written at `at` (after blanks) and ending at a delimiter of the object.
std::optional<std::int64_t> integer_at(std::u16string_view text, std::size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    const bool negative = at < text.size() && text[at] == u'-';
    if (negative) ++at;
    std::int64_t v = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
        // Stops before a digit could overflow. The bound is conservative: 922337203685477580
        // followed by any digit yields none.
        if (v > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
        v = v * 10 + (text[at] - u'0');
    }
    if (digits == 0) return std::nullopt;
    // The number must end at a blank, ',', '}' or the end, so "1.5", "1e3" or a lone "-" yield
    // none.
    if (at < text.size() && !is_space(text[at]) && text[at] != u',' && text[at] != u'}')
        return std::nullopt;
    return negative ? -v : v;
}

struct Scan {
    bool too_deep = false;
    std::optional<std::int64_t> id;
};

// One pass without allocation: the nesting depth, and the top-level `"id"` even of a message
// that will not parse.
Scan scan(std::u16string_view text) {
    Scan out;
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    // The id is only looked for when the top-level value is an object.
    const bool object = i < text.size() && text[i] == u'{';
    int depth = 0;
    bool in_string = false;
    bool expect_key = false;
    std::size_t string_start = 0;
    std::u16string_view key;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (in_string) {
            if (c == u'\\') {
                // Skipping the escaped character keeps \" from ending the string.
                ++i;
            } else if (c == u'"') {
                in_string = false;
                if (depth == 1 && expect_key) {
                    key = text.substr(string_start, i - string_start);
                    expect_key = false;
                }
            }
            continue;
        }
        switch (c) {
            case u'"':
                in_string = true;
                string_start = i + 1;
                break;
            case u'{':
            case u'[':
                // Arrays and objects count alike. The scan goes on past the limit, so the id of an
                // over-deep message is still found. A stray closer never takes the depth below
                // zero.
                if (++depth > kMaxBridgeDepth) out.too_deep = true;
                if (depth == 1) expect_key = true;
                break;
            case u'}':
            case u']':
                if (depth > 0) --depth;
                break;
            case u',':
                if (depth == 1) expect_key = true;
                break;
            case u':':
                // An id whose value does not read as an integer leaves the slot empty, so a later
                // "id" key at the top level is still tried.
                if (object && depth == 1 && !out.id && key == u"id")
                    out.id = integer_at(text, i + 1);
                key = {};
                break;
            default: break;
        }
    }
    return out;
}

// Standard UTF-8 for code points up to U+10FFFF, e.g. U+00E9 gives C3 A9.
void put_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The message as UTF-8 with every lone surrogate, raw or escaped, replaced by U+FFFD.
std::string to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t c = text[i];
        if (in_string && c == u'\\' && i + 1 < text.size()) {
            if (auto v = escape_value(text, i + 1); v && (is_high(*v) || is_low(*v))) {
                const bool paired = is_high(*v) && i + 6 < text.size() && text[i + 6] == u'\\' &&
                                    escape_value(text, i + 7).transform(is_low).value_or(false);
                if (paired) {
                    for (std::size_t k = i; k < i + 12; ++k) out += static_cast<char>(text[k]);
                    i += 11;
                } else {
                    out += "\\uFFFD";
                    i += 5;
                }
                continue;
            }
            put_utf8(out, c);
            // Any other escape is copied with the character after it, so an escaped quote never
            // toggles the string state.
            put_utf8(out, text[++i]);
            continue;
        }
        if (c == u'"') in_string = !in_string;
        if (is_high(c) && i + 1 < text.size() && is_low(text[i + 1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            put_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (is_high(c) || is_low(c)) {
            put_utf8(out, 0xFFFD);
        } else {
            put_utf8(out, c);
        }
    }
    return out;
}

}  // namespace

std::string bridge_too_large_text() {
    return fmt::format("bridge message refused: longer than {} characters", kMaxBridgeMessageChars);
}

BridgeMessage read_bridge_message(std::u16string_view text) {
    BridgeMessage out;
    const Scan s = scan(text);
    // Set before any check, so the length, depth and invalid-JSON refusals still carry the scanned
    // id.
    out.id = s.id;
    // The length counts UTF-16 code units and is checked before the UTF-8 copy is made.
    if (text.size() > kMaxBridgeMessageChars) {
        out.error = bridge_too_large_text();
        return out;
    }
    if (s.too_deep) {
        out.error =
            fmt::format("bridge message refused: nested deeper than {} levels", kMaxBridgeDepth);
        return out;
    }
    nlohmann::json msg = nlohmann::json::parse(to_utf8(text), nullptr, false);
    if (msg.is_discarded()) {
        out.error = "bridge message refused: not valid JSON";
        return out;
    }
    if (!msg.is_object()) {
        out.id.reset();
        out.error = "bridge message refused: not a JSON object";
        return out;
    }
    auto id = msg.find("id");
    // Floats such as 1.0 are refused, and so is an unsigned value above INT64_MAX, which int64
    // cannot hold.
    if (id == msg.end() || !id->is_number_integer() ||
        (id->is_number_unsigned() &&
         id->get<std::uint64_t>() >
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        out.id.reset();
        out.error = "bridge message refused: `id` must be an integer";
        return out;
    }
    out.id = id->get<std::int64_t>();
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) {
        out.error = "bridge message refused: `cmd` must be a string";
        return out;
    }
    out.command = cmd->get<std::string>();
    // A missing "args" leaves args null, the same as an explicit null.
    if (auto args = msg.find("args"); args != msg.end()) out.args = std::move(*args);
    return out;
}

}  // namespace qm
