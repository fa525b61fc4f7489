#pragma once
// The one error model of the host: an error is already its display text, the text the web view
// receives when a command rejects.

#include <cstdint>
#include <expected>
#include <string>

namespace qm {

struct Error {
    std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

// "<system message> (os error N)" for an errno-style code.
std::string os_error_text(int code);
// Same with a message supplied by the caller (for codes that are not errno values).
std::string os_error_text(const std::string& message, int code);
// "0x" followed by exactly eight upper-case hexadecimal digits.
std::string hresult_text(std::uint32_t hr);

}  // namespace qm
