#include "src/commands/updates.h"

#include <atomic>

#include "base/log.h"
#include "framework/plugins/updater.h"

namespace quenmar {
namespace {

// Two installers started at once would race over the same installation.
std::atomic<bool> g_installing{false};

}  // namespace

void check_update(qm::App& app, qm::Invocation& call) {
    app.spawn_task([&app, responder = call.responder] {
        auto updater = qm::Updater::build(app);
        if (!updater) return responder.reject(updater.error().message);
        auto update = updater->check();
        if (!update) return responder.reject(update.error().message);
        if (!*update) {
            qm::log::info(kCommandsTarget, "当前已是最新版本");
            return responder.resolve("latest");
        }
        qm::log::info(kCommandsTarget, "发现新版本: v{}", (*update)->version);
        responder.resolve((*update)->version);
    });
}

void install_update(qm::App& app, qm::Invocation& call) {
    if (g_installing.exchange(true)) return call.responder.reject("已有更新正在安装，请等待其完成");
    app.spawn_task([&app, responder = call.responder] {
        struct Release {
            ~Release() { g_installing = false; }
        } release;
        auto updater = qm::Updater::build(app);
        if (!updater) return responder.reject(updater.error().message);
        auto update = updater->check();
        if (!update) return responder.reject(update.error().message);
        if (!*update) return responder.reject("没有可用的更新");
        qm::log::info(kCommandsTarget, "正在安装更新 v{} ...", (*update)->version);
        auto installed = updater->download_and_install(
            **update, [](std::size_t, std::optional<std::uint64_t>) {},
            [] { qm::log::info(kCommandsTarget, "更新安装完成，准备重启"); });
        if (!installed) return responder.reject(installed.error().message);
    });
}

}  // namespace quenmar
