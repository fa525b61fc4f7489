#pragma once
// File descriptors: one owner that closes, whole writes and reads, and the retry of a call a
// signal interrupted. Plain POSIX; any thread.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace qm {

// Owns one descriptor (or none, -1) and closes it when it goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, with what close() says: a write that failed late shows up here.
    Status close();

private:
    int fd_;
};

// Runs `call` again for as long as it fails with EINTR; returns its last result.
template <class Call>
auto retry_on_eintr(Call&& call) {
    for (;;) {
        auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

// Writes all of `bytes`, through short and interrupted writes. 0, or the error number of the
// write that failed (EIO for one that wrote nothing).
int write_all(int fd, std::string_view bytes);

// Reads until `size` bytes are in or the file ends, through short and interrupted reads. The
// count, or -1 with errno set.
ssize_t read_up_to(int fd, void* buffer, std::size_t size);

}  // namespace qm
