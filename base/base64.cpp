/*
 * Converts bytes to standard Base64 text and back. The encoder packs up to three bytes into a
 * 24-bit group and emits four alphabet characters, using '=' for the positions a short last group
 * lacks. The decoder reverses this through the kValues table, which is built at compile time from
 * kAlphabet so the two always agree. It rejects any text that is not canonical.
 */
#include "base/base64.h"

#include <algorithm>
#include <array>

namespace qm {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character, -1 for one outside the alphabet.
constexpr std::array<int, 256> kValues = [] {
    std::array<int, 256> values{};
    // Every byte starts as -1, so '=' and any other character outside the alphabet fail the
    // lookup.
    values.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    return values;
}();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Each started group of three bytes yields four characters, so 5 bytes reserve (7 / 3) * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // n is 3 except in a short last group, where it is 1 or 2.
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // For the two bytes 0x4D 0x61, group is 0x4D6100; its 6-bit fields 19, 22 and 4 give
        // "TWE", and '=' fills the fourth position.
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (n > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (n > 2) group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // Empty text passes this check and decodes to an empty vector.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding only at the very end: "xx==" or "xxx=".
        std::size_t padding = 0;
        // Only the last group may have padding; an '=' anywhere else reaches the lookup and fails
        // with -1.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int value = 0;
            // Padded positions add zero bits, so the group keeps its 24-bit layout.
            if (k < 4 - padding) {
                value = kValues[static_cast<unsigned char>(text[i + k])];
                if (value < 0) return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // Bits the padding leaves unused must be zero, or two texts would mean the same bytes.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;
        // Padding 2 leaves one byte, padding 1 leaves two, and no padding leaves three.
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

}  // namespace qm
