// Reading a clip file whole with the POSIX calls, so a failure carries the system's own code.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/audio.h"

namespace qm::platform {

std::expected<std::vector<std::uint8_t>, ClipReadError> read_clip_file(
    const std::filesystem::path& path) {
    const auto failed = [](ClipReadError::Step step, int code) {
        return std::unexpected(ClipReadError{step, os_error_text(code)});
    };
    // O_CLOEXEC keeps the descriptor out of any process started while the file is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(ClipReadError::Step::Open, errno);
    struct stat st{};
    // A directory opens read-only, so it is caught here and reported as EISDIR at the Open step;
    // st starts zeroed, so a failed fstat falls through to errno.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return failed(ClipReadError::Step::Open, err);
    }
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> buf(std::size_t{64} * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        // An interrupted read is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failed(ClipReadError::Step::Read, err);
        }
        // The loop reads until end of file rather than trusting the size fstat gave.
        if (n == 0) break;
        data.insert(data.end(), buf.begin(), buf.begin() + n);
    }
    ::close(fd);
    return data;
}

}  // namespace qm::platform
