#include "src/main_window.h"

#include "base/log.h"
#include "platform/foreground.h"

namespace quenmar {
namespace {

constexpr std::string_view kTarget = "quenmar::commands";

}  // namespace

qm::Window* get_main_window(qm::App& app) { return app.window("main"); }

qm::Status show_main_window(qm::App& app) {
    qm::Window* w = get_main_window(app);
    if (!w) return {};
    if (auto ok = w->show(); !ok) return ok;
    return w->set_focus();
}

void bring_main_window_to_front(qm::App& app, std::string_view activation_token) {
    qm::Window* w = get_main_window(app);
    if (!w) return;
    (void)w->show();
    (void)w->unminimize();
    auto settled = [&app](bool active) {
        if (!active) {
            // Asking again would only overrule the window manager's refusal.
            qm::log::warn(kTarget, "主窗口未能前置：窗口管理器没有激活它");
            return;
        }
        // The window is active: this only gives the page the keyboard focus.
        if (qm::Window* now = get_main_window(app)) (void)now->set_focus();
        qm::log::info(kTarget, "主窗口已强制前置并聚焦");
    };
    if (auto ok = qm::platform::bring_to_front(w->native_window(), activation_token, settled);
        !ok) {
        qm::log::warn(kTarget, "获取窗口句柄失败，回退普通聚焦: {}", ok.error().message);
        (void)w->set_focus();
    }
}

}  // namespace quenmar
