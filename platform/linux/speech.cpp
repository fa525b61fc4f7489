// Speech through espeak-ng: one process per utterance, started with an argument vector (never a
// shell) and fed the text on its standard input, so no text is ever taken for an option.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include "base/child.h"
#include "base/fd.h"
#include "platform/speech.h"

namespace qm::platform {
namespace {

// A reader that quits early must not end the host through SIGPIPE: the signal is blocked on
// this thread while writing and any pending one is taken back before it is unblocked.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~SigpipeBlock() {
        const timespec zero{0, 0};
        while (sigtimedwait(&set_, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t set_, old_;
};

}  // namespace

// The error texts begin "创建 SpVoice 失败" and "SAPI Speak 失败" as on Windows: callers and log
// readers rely on them.
Status speak(const std::string& text) {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0)
        return fail("创建 SpVoice 失败: " + os_error_text(errno));

    const auto started = start_child({"espeak-ng", "-v", "cmn"}, {.in = fds[0]});
    ::close(fds[0]);
    if (!started) {
        ::close(fds[1]);
        return fail("创建 SpVoice 失败: " + os_error_text(started.error()));
    }
    const pid_t pid = *started;

    int write_error = 0;
    {
        SigpipeBlock guard;
        write_error = write_all(fds[1], text);
        ::close(fds[1]);
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail("SAPI Speak 失败: " + os_error_text(errno));
    }
    if (WIFSIGNALED(status))
        return fail("SAPI Speak 失败: espeak-ng killed by signal " +
                    std::to_string(WTERMSIG(status)));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return fail("SAPI Speak 失败: espeak-ng exit status " +
                    std::to_string(WEXITSTATUS(status)));
    if (write_error) return fail("SAPI Speak 失败: " + os_error_text(write_error));
    return {};
}

}  // namespace qm::platform
