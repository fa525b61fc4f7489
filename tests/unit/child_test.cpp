// Starting a program: what the child gets of this process, read from its /proc entry.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "base/child.h"
#include "base/start_environment.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using qmtest::ScopedEnv;
using qmtest::TempDir;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

std::vector<std::string> open_descriptors(pid_t pid) {
    std::vector<std::string> fds = qmtest::list_dir("/proc/" + std::to_string(pid) + "/fd");
    std::sort(fds.begin(), fds.end(),
              [](const auto& a, const auto& b) { return std::stoi(a) < std::stoi(b); });
    return fds;
}

// The entries of /proc/<pid>/environ.
std::vector<std::string> environment_of(pid_t pid) {
    const std::string raw = qmtest::read_file("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        out.push_back(raw.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// One "Name:\tvalue" line of /proc/<pid>/status.
std::string status_field(pid_t pid, const std::string& name) {
    const std::string status = qmtest::read_file("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("\n" + name + ":\t");
    if (at == std::string::npos) return "<absent>";
    const auto from = at + name.size() + 3;
    return status.substr(from, status.find('\n', from) - from);
}

std::string link_of(pid_t pid, int fd) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec)
        .string();
}

// A child that waits to be looked at, ended and reaped when the object goes.
class Sleeper {
public:
    explicit Sleeper(const qm::ChildStdio& stdio = {}) {
        auto started = qm::start_child({"sleep", "30"}, stdio);
        EXPECT_TRUE(started) << "start_child failed: " << (started ? 0 : started.error());
        if (!started) return;
        pid_ = *started;
        // posix_spawn returns while the exec is still underway, and the new program opens its
        // libraries before it runs: what /proc shows is settled once it sleeps.
        const std::string wchan = "/proc/" + std::to_string(pid_) + "/wchan";
        EXPECT_TRUE(qmtest::wait_until([&] {
            return qmtest::read_file(wchan).find("nanosleep") != std::string::npos;
        })) << "the child never went to sleep";
    }
    ~Sleeper() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Descriptors this process holds open without close-on-exec, as the engine's sockets and a
// store file are: none of them may reach a child.
TEST(StartChild, TheChildGetsDescriptorsZeroToTwoAndNothingElse) {
    TempDir tmp;
    const int file = ::open((tmp / "store.json").c_str(), O_CREAT | O_RDWR, 0600);
    std::array<int, 2> pipe_fds{};
    ASSERT_EQ(::pipe(pipe_fds.data()), 0);
    const int high = ::fcntl(file, F_DUPFD, 100);
    ASSERT_GE(file, 3);
    ASSERT_GE(high, 100);

    const Sleeper child;
    ASSERT_GT(child.pid(), 0);
    EXPECT_THAT(open_descriptors(child.pid()), ElementsAre("0", "1", "2"));
    for (int fd : {0, 1, 2}) EXPECT_EQ(link_of(child.pid(), fd), link_of(::getpid(), fd)) << fd;
    for (int fd : {file, pipe_fds[0], pipe_fds[1], high}) ::close(fd);
}

TEST(StartChild, StandardDescriptorsAreHandedOverAsAsked) {
    TempDir tmp;
    const int out = ::open((tmp / "out.log").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    const int in = ::fcntl(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC), F_DUPFD_CLOEXEC, 50);
    ASSERT_GE(out, 3);
    ASSERT_GE(in, 50);
    struct Row {
        const char* name;
        qm::ChildStdio stdio;
        std::array<std::string, 3> links;
    };
    const std::string own_exe = fs::read_symlink("/proc/self/exe").string();
    const std::string log = (tmp / "out.log").string();
    const Row rows[] = {
        {"/dev/null for all three",
         {qm::kChildNull, qm::kChildNull, qm::kChildNull},
         {"/dev/null", "/dev/null", "/dev/null"}},
        // Above 2 and close-on-exec, as the pipes and files callers hand over are.
        {"descriptors of this process", {in, out, out}, {own_exe, log, log}},
        {"mixed",
         {qm::kChildNull, out, qm::kChildInherits},
         {"/dev/null", log, link_of(::getpid(), 2)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Sleeper child(r.stdio);
        ASSERT_GT(child.pid(), 0);
        EXPECT_THAT(open_descriptors(child.pid()), ElementsAre("0", "1", "2"));
        for (int fd : {0, 1, 2}) EXPECT_EQ(link_of(child.pid(), fd), r.links[fd]) << fd;
    }
    ::close(in);
    ::close(out);
}

// The host sets variables for its engine after it started; a started program sees the
// environment from before that.
TEST(StartChild, TheChildRunsWithTheStartEnvironment) {
    qm::keep_start_environment();
    const ScopedEnv later("QUENMAR_SET_AFTER_START", "engine-only");
    const Sleeper child;
    ASSERT_GT(child.pid(), 0);
    const auto env = environment_of(child.pid());
    EXPECT_THAT(env, Not(Contains("QUENMAR_SET_AFTER_START=engine-only")));
    std::vector<std::string> kept;
    for (char* const* e = qm::start_environment(); *e; ++e) kept.emplace_back(*e);
    EXPECT_EQ(env, kept);
}

// A blocked or ignored signal survives exec; the child gets neither.
TEST(StartChild, TheChildStartsWithNoBlockedOrIgnoredSignals) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigaddset(&block, SIGTERM);
    sigset_t old_mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe{}, old_hup{};
    sigaction(SIGPIPE, &ignore, &old_pipe);
    sigaction(SIGHUP, &ignore, &old_hup);

    const Sleeper child;

    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    ASSERT_GT(child.pid(), 0);
    EXPECT_NE(status_field(::getpid(), "SigIgn"), "<absent>");
    EXPECT_EQ(status_field(child.pid(), "SigBlk"), "0000000000000000");
    // The C library's own two real-time signals (32 and 33) stay ignored through its spawn;
    // every program it starts installs their handlers again.
    const auto ignored = std::stoull(status_field(child.pid(), "SigIgn"), nullptr, 16);
    EXPECT_EQ(ignored & 0x7fffffffULL, 0u) << std::hex << ignored;
}

TEST(StartChild, AProgramThatCannotStartGivesItsErrorNumber) {
    struct Row {
        std::vector<std::string> argv;
        int error;
    };
    TempDir tmp;
    qmtest::write_file(tmp / "not-executable", "#!/bin/sh\n");
    const Row rows[] = {
        {{"quenmar-no-such-program"}, ENOENT},
        {{(tmp / "missing").string()}, ENOENT},
        {{(tmp / "not-executable").string()}, EACCES},
        {{}, EINVAL},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.argv.empty() ? "<empty>" : r.argv.front());
        const auto started = qm::start_child(r.argv);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), r.error);
    }
}

}  // namespace
