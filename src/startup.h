#pragma once
// Start-up pieces of the host process: the panic hook, the log line formatter, the context build
// on its own large-stack thread, the setup hook and the main window's event handler.

#include <functional>
#include <string>

#include "base/log.h"
#include "framework/app.h"
#include "framework/panic.h"

namespace quenmar {

inline constexpr std::size_t kContextStackSize = std::size_t{8} * 1024 * 1024;

// "[{time}] [PANIC] {message} at {file:line:column}" + LF: to standard error, and appended to
// quenmar-panic.log in the temporary directory. Any thread.
void log_panic(const qm::PanicInfo& info);
// log_panic as the panic hook, and the same line and file for a fatal signal.
void install_panic_reporting();
std::string format_panic_line(const std::string& time, const qm::PanicInfo& info);
// "{temp}/quenmar-panic.log", or empty when the temporary directory's path is not UTF-8.
std::string panic_log_path();

// "[{time}] [{LEVEL}] [{target}] {message}" + LF.
bool format_log_record(std::string& out, const qm::log::Record& record);

// Runs `build` on a thread with an 8 MiB stack and waits for it. A fatal error inside ends the
// process with exit code 101 after one more line on standard error.
qm::AppContext build_context_on_own_thread(const std::function<qm::AppContext()>& build);

qm::Status setup_app(qm::App& app);
void handle_main_window_event(qm::App& app, qm::Window& window, qm::WindowEvent& event);

// Registers the plugins in their order, the managed state, the setup hook and the command
// dispatcher.
void configure_host(qm::Builder& builder);

// Builds the host: plugins in their order, state, setup hook and command dispatcher, then the
// context, then runs the event loop. Never returns.
[[noreturn]] void run_host(int argc, char** argv);

}  // namespace quenmar
