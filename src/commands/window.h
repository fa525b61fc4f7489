#pragma once
// The main window's commands and quitting. Main thread.

#include <optional>
#include <string>

#include "src/commands/shared.h"

namespace quenmar {

Answer show_window(qm::App& app);
// Also the body of minimize_to_tray.
Answer hide_window(qm::App& app);
Answer quit_app(qm::App& app);
// `kind` "critical" asks until the window is activated; anything else, or none, is
// informational.
Answer request_user_attention(qm::App& app, const std::optional<std::string>& kind);

}  // namespace quenmar
