#pragma once
// Starting another program. A child gets standard input, output and error and nothing else of
// this process: no other descriptor (the engine's sockets, the settings store, a lock), the
// environment this process was started with (start_environment), an empty signal mask and
// every signal's default action. Plain POSIX; any thread.

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace qm {

// What a child gets as one of its descriptors 0, 1 and 2.
inline constexpr int kChildInherits = -1;  // this process's own descriptor of that number
inline constexpr int kChildNull = -2;      // /dev/null

struct ChildStdio {
    int in = kChildInherits;
    int out = kChildInherits;
    int err = kChildInherits;
};

// Starts `argv` (argv[0] looked up on PATH unless it holds a slash) and returns its process id
// once it runs, or the error number of the start. The caller reaps it.
std::expected<pid_t, int> start_child(const std::vector<std::string>& argv,
                                      const ChildStdio& stdio = {});

}  // namespace qm
