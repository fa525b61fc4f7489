#include "base/child.h"

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>
#include <csignal>

#include "base/start_environment.h"

namespace qm {
namespace {

// Owns the spawn attributes and file actions for the length of one start.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t* attr() { return &attr_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

int give(posix_spawn_file_actions_t* actions, int source, int target) {
    if (source == kChildInherits) return 0;
    if (source == kChildNull)
        return posix_spawn_file_actions_addopen(actions, target, "/dev/null",
                                                target == 0 ? O_RDONLY : O_WRONLY, 0);
    return posix_spawn_file_actions_adddup2(actions, source, target);
}

}  // namespace

std::expected<pid_t, int> start_child(const std::vector<std::string>& argv,
                                      const ChildStdio& stdio) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(EINVAL);
    std::vector<std::string> words = argv;  // the vector is char* const*: writable storage
    std::vector<char*> raw;
    raw.reserve(words.size() + 1);
    for (auto& word : words) raw.push_back(word.data());
    raw.push_back(nullptr);

    SpawnSetup setup;
    // The host blocks and ignores signals for its own threads (SIGPIPE while writing to a
    // child, for one); a program it starts begins with none of that.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(setup.attr(), &none);
    posix_spawnattr_setsigdefault(setup.attr(), &all);
    posix_spawnattr_setflags(setup.attr(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // In this order: a descriptor handed over as 0 to 2 may itself be 3 or higher.
    if (const int rc = give(setup.actions(), stdio.in, 0); rc != 0) return std::unexpected(rc);
    if (const int rc = give(setup.actions(), stdio.out, 1); rc != 0) return std::unexpected(rc);
    if (const int rc = give(setup.actions(), stdio.err, 2); rc != 0) return std::unexpected(rc);
    if (const int rc = posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3); rc != 0)
        return std::unexpected(rc);

    pid_t pid = 0;
    // A name with a slash is the file itself; posix_spawnp searches PATH only for one without.
    const int rc = ::posix_spawnp(&pid, raw[0], setup.actions(), setup.attr(), raw.data(),
                                  start_environment());
    if (rc != 0) return std::unexpected(rc);
    return pid;
}

}  // namespace qm
