#pragma once
// Fatal errors of the host. Every fatal error, on any thread, goes through the installed hook
// exactly once: a call of panic(), an exception nothing caught, or std::terminate; a fatal
// signal writes its own line (set_fatal_signal_log). A fatal error on the main thread ends the
// process with exit code 101; one inside a thread started with spawn_thread()
// (framework/threads.h) ends only that thread.

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm {

struct PanicLocation {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
};

struct PanicInfo {
    std::optional<std::string> message;  // absent for a payload that is not text
    std::optional<PanicLocation> location;
};

using PanicHook = void (*)(const PanicInfo&);

// Replaces whatever hook was there (the runtime's default message is not printed any more)
// and installs the terminate handler and the fatal-signal handlers.
void set_panic_hook(PanicHook hook);

// A fatal signal does not run the hook: a crash inside the allocator or with a library lock
// held would hang there. Its handler writes the line "[local time] [PANIC] fatal signal N
// (NAME) at unknown", prepared by set_panic_hook (the local time's UTC offset is taken then),
// to standard error and appends it to `path`, whose folder is opened here; then it takes the
// signal's default action. An empty path writes standard error only.
void set_fatal_signal_log(const std::string& path);

// Appends `line` to the panic log at `path`: never through a symbolic link, never into a file
// another user owns, and a new file is created 0600. Any failure is ignored: the line is on
// standard error already.
void append_panic_log(const std::string& path, std::string_view line);

// Thrown by panic() after the hook has run; it unwinds the failing thread.
struct PanicUnwind {};

// Deliberate fatal error carrying the caller's source location.
[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

// Runs the hook for an exception caught at a thread's edge (PanicUnwind: already reported).
void report_exception(const std::exception_ptr& e);

// Runs `body`; a fatal error inside it is reported and swallowed. Returns false when it failed.
bool catch_panic(const std::function<void()>& body);

}  // namespace qm
