#pragma once
// The engine's command-line switches, composed with those the environment already gives it.
// A pure function; the caller reads and sets the variable before the engine starts.

#include <string>
#include <string_view>

namespace qm {

// The engine reads its switches from this variable.
inline constexpr const char* kEngineFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
// Set (to anything) by whoever starts the host without the engine's sandbox.
inline constexpr const char* kEngineNoSandboxVariable = "QTWEBENGINE_DISABLE_SANDBOX";

// `existing` with our switches in front of it, each only once:
// - low-end-device mode: one page of one origin, its caches and heaps trimmed;
// - V8's flags `--no-optimize-for-size`, undoing what low-end-device mode asks of V8 (its
//   smaller code costs the pages' scripts their speed), and `--no-enable-lazy-source-positions`
//   (a log line names its source line, which a lazily kept position table makes V8 parse the
//   code again for), unless `existing` gives V8 flags;
// - without the sandbox (`sandbox_off`, or `--no-sandbox` among `existing`), no zygote: the
//   zygote prepares sandboxed helpers and stays resident to fork more renderers, and this
//   application has one page, so it is a process that only costs memory. With the sandbox
//   the engine needs it, so it stays.
std::string engine_flags(std::string_view existing, bool sandbox_off);

// The start-up log line that says whether the engine runs its helpers sandboxed, and why not.
std::string engine_sandbox_text(std::string_view existing, bool sandbox_off);

}  // namespace qm
