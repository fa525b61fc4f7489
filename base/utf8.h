#pragma once
// Walking UTF-8 text one code point at a time. Pure; any thread.

#include <cstddef>
#include <optional>
#include <string_view>

namespace qm::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point that starts at `i` and moves `i` past it. A malformed sequence
// (truncated, overlong, a surrogate, above U+10FFFF) gives none and moves `i` by one byte.
std::optional<char32_t> next(std::string_view text, std::size_t& i);

// True when the whole text is well-formed UTF-8.
bool valid(std::string_view text);

}  // namespace qm::utf8
