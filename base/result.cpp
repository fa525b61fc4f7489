#include "base/result.h"

#include <cstdio>
#include <cstring>

namespace qm {

std::string os_error_text(const std::string& message, int code) {
    return message + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(int code) {
    char buf[256];
    // GNU strerror_r returns the message pointer (which may not be buf).
    const char* msg = strerror_r(code, buf, sizeof buf);
    return os_error_text(std::string(msg), code);
}

std::string hresult_text(std::uint32_t hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

}  // namespace qm
