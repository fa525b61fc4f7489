/*
 * Implements the descriptor owner and the loops that push a whole buffer out or pull one in
 * despite short and EINTR-interrupted calls.
 */
#include "base/fd.h"

#include <unistd.h>

namespace qm {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this check, a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

Status UniqueFd::close() {
    // The object gives up the descriptor before the close, so even a failed close is never
    // repeated by the destructor.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return fail(os_error_text(errno));
    return {};
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = retry_on_eintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n < 0) return errno;
        // A write of zero bytes would make this loop spin forever, so it ends with EIO.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

ssize_t read_up_to(int fd, void* buffer, std::size_t size) {
    auto* at = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = retry_on_eintr([&] { return ::read(fd, at + got, size - got); });
        if (n < 0) return -1;
        // End of file stops the loop early and returns the shorter count.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace qm
