/*
 * Command bodies for the main window and quitting: each answers null on success, passes a window
 * failure on as the command's error, and treats a missing main window as success.
 */
#include "src/commands/window.h"

#include "base/log.h"
#include "src/main_window.h"

namespace quenmar {

Answer show_window(qm::App& app) {
    if (auto shown = show_main_window(app); !shown) return std::unexpected(shown.error());
    return nullptr;
}

Answer hide_window(qm::App& app) {
    qm::Window* w = get_main_window(app);
    // No main window is no error, the same as in show_main_window.
    if (!w) return nullptr;
    if (auto ok = w->hide(); !ok) return std::unexpected(ok.error());
    return nullptr;
}

Answer quit_app(qm::App& app) {
    qm::log::info(kCommandsTarget, "用户请求退出应用");
    app.exit(0);
    return nullptr;
}

Answer request_user_attention(qm::App& app, const std::optional<std::string>& kind) {
    qm::Window* w = get_main_window(app);
    if (!w) return nullptr;
    // Only the exact text "critical" is critical; "Critical" or no kind is informational.
    const bool critical = kind && *kind == "critical";
    if (auto ok = w->request_user_attention(critical ? qm::UserAttention::Critical
                                                     : qm::UserAttention::Informational);
        !ok)
        return std::unexpected(ok.error());
    qm::log::info(kCommandsTarget, "请求用户注意: {}", critical ? "Critical" : "Informational");
    return nullptr;
}

}  // namespace quenmar
