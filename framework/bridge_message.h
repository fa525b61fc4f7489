#pragma once
// Reading one message of the page's bridge. The text is checked against fixed bounds before it
// is copied or parsed, so that nothing a page sends can exhaust the host's memory or stack:
//
//   - at most kMaxBridgeMessageChars UTF-16 code units (8 MiB; about 6 MB of upload bytes in
//     the page's HTTP facility, whose bodies travel as base64 text);
//   - at most kMaxBridgeDepth nested arrays and objects.
//
// Lone surrogates, raw or written as `\uD800`-style escapes (the page's own JSON.stringify
// writes them so), are read as U+FFFD everywhere in the message.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::size_t kMaxBridgeMessageChars = std::size_t{8} * 1024 * 1024;
inline constexpr int kMaxBridgeDepth = 128;

struct BridgeMessage {
    // The call's id when it can be read, also from a message that is refused.
    std::optional<std::int64_t> id;
    std::string command;
    nlohmann::json args;  // null when the message carries none
    // Why the message is refused; empty when it is a call.
    std::string error;
};

// The refusal text of a message longer than the limit; the page's relay uses the same text.
std::string bridge_too_large_text();

BridgeMessage read_bridge_message(std::u16string_view text);

}  // namespace qm
