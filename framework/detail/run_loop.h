#pragma once
// The run of Builder::run, in this order: the process is made ready for the engine and the
// display (the application scheme, software drawing, the engine's switches, Qt's messages to
// the logger), the Qt application is created, the plugins start, the configured windows open
// and the setup hook runs on the event loop's first turn; then the event loop runs. When it
// ends, the plugins shut down in reverse order, the thread pool gets two seconds, the windows,
// the profile and the Qt application go (the last writes what the pages stored), and the
// process ends with the loop's exit code. A failed start is a fatal error. Main thread only.

namespace qm {
class App;
}

namespace qm::detail {

class WindowHost;

class RunLoop {
public:
    // `host` is what the windows ask of `app`; both outlive the call, which never returns.
    [[noreturn]] static void run(App& app, WindowHost& host, int argc, char** argv);
};

}  // namespace qm::detail
