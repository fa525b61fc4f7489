#pragma once
// Base64 with the standard alphabet and padding (RFC 4648, section 4). Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes of `text`, or none unless all of it is canonical Base64: only the alphabet, a
// length that is a multiple of four, exactly the padding needed and unused bits zero.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace qm
