#include "base/result.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace qm {

std::string os_error_text(const std::string& message, int code) {
    return message + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(int code) {
    std::array<char, 256> buf{};
    // GNU strerror_r returns the message pointer (which may not be buf).
    const char* msg = strerror_r(code, buf.data(), buf.size());
    return os_error_text(std::string(msg), code);
}

std::string hresult_text(std::uint32_t hr) {
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "0x%08X", static_cast<unsigned>(hr));
    return buf.data();
}

}  // namespace qm
