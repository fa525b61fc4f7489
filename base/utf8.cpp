/*
 * Decodes UTF-8 by reading the lead byte for the length, then checking the second byte's range and
 * each continuation byte; valid walks the text with next and stops at the first malformed
 * sequence.
 */
#include "base/utf8.h"

namespace qm::utf8 {

std::optional<char32_t> next(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    // Leads 0x80–0xC1 (continuation bytes and overlong two-byte forms) and 0xF5 upward give 0, an
    // invalid lead.
    const std::size_t n = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > text.size()) {
        ++i;
        return std::nullopt;
    }
    // The second byte's range rules out overlong forms, surrogates and code points above
    // U+10FFFF.
    const unsigned char c1 = n > 1 ? byte(i + 1) : 0;
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 > 0x8F)) {
        ++i;
        return std::nullopt;
    }
    // The lead keeps its low 7−n bits. For E2 82 AC, n=3 masks with 0x0F to give 2, then 0x82,
    // then 0x20AC.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    i += n;
    return cp;
}

bool valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!next(text, i)) return false;
    return true;
}

}  // namespace qm::utf8
