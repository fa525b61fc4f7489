/*
 * Runs update checks and installs on update threads. check_for_update queues each callback under
 * the Checks mutex and starts a thread only when no check is running. That thread fetches once and
 * passes the same result to every queued callback. take_waiting also clears `running`, so the next
 * caller starts a fresh check. An atomic flag keeps installs to one at a time: it is set before
 * the thread starts and cleared when the thread's body ends or the thread fails to start.
 */
#include "src/commands/updates.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "base/install_layout.h"
#include "base/log.h"
#include "src/notif_reg.h"

namespace quenmar {
namespace {

// Two installers started at once would race over the same installation.
std::atomic<bool> g_installing{false};

// One manifest fetch at a time: callers that arrive while it runs get its result.
using CheckDone = std::function<void(const UpdateCheck&)>;
struct Checks {
    std::mutex mutex;
    bool running = false;
    std::vector<CheckDone> waiting;
};
Checks& checks() {
    static auto* c = new Checks;  // an update thread may still answer during exit
    return *c;
}

// Clearing `running` and taking the list under one lock means a caller arriving afterwards starts
// a new check instead of joining one that has already answered.
std::vector<CheckDone> take_waiting() {
    auto& c = checks();
    std::lock_guard lock(c.mutex);
    c.running = false;
    return std::exchange(c.waiting, {});
}

bool installed_by_package_manager() {
    // The lambda runs once, under thread-safe static initialization. When the executable path is
    // unknown, the program counts as not packaged.
    static const bool packaged = [] {
        const auto exe = executable_path_text();
        return exe && qm::installed_by_package(*exe, "quenmar");
    }();
    return packaged;
}

UpdateCheck check_once(qm::App& app) {
    auto updater = qm::Updater::build(app);
    if (!updater) return std::unexpected(updater.error());
    return updater->check();
}

}  // namespace

void check_for_update(qm::App& app, std::function<void(const UpdateCheck&)> done) {
    {
        auto& c = checks();
        std::lock_guard lock(c.mutex);
        c.waiting.push_back(std::move(done));
        if (c.running) return;
        c.running = true;
    }
    auto started = qm::start_update_thread([&app] {
        const auto update = check_once(app);
        for (const auto& waiter : take_waiting()) waiter(update);
    });
    // When no thread starts, the queued callbacks run here on the caller's thread with the start
    // error. Because take_waiting resets `running`, a later caller may try again.
    if (!started) {
        const UpdateCheck failed = std::unexpected(started.error());
        for (const auto& waiter : take_waiting()) waiter(failed);
    }
}

void check_update(qm::App& app, qm::Invocation& call) {
    check_for_update(app, [responder = call.responder](const UpdateCheck& update) {
        if (!update) {
            responder.reject(update.error().message);
        } else if (!*update) {
            qm::log::info(kCommandsTarget, "当前已是最新版本");
            responder.resolve("latest");
        } else {
            qm::log::info(kCommandsTarget, "发现新版本: v{}", (*update)->version);
            responder.resolve((*update)->version);
        }
    });
}

void install_update(qm::App& app, qm::Invocation& call) {
    // exchange returns the previous value, so true means another install already holds the flag.
    if (g_installing.exchange(true)) return call.responder.reject("已有更新正在安装，请等待其完成");
    // A program the package manager installed is updated by it: the per-user installer would
    // put a second copy beside the package's.
    const bool packaged = installed_by_package_manager();
    auto started = qm::start_update_thread([&app, packaged, responder = call.responder] {
        // Release's destructor clears the flag on every way out of the thread body, including each
        // early rejection below.
        struct Release {
            ~Release() { g_installing = false; }
        } release;
        auto updater = qm::Updater::build(app);
        if (!updater) return responder.reject(updater.error().message);
        auto update = updater->check();
        if (!update) return responder.reject(update.error().message);
        if (!*update) return responder.reject("没有可用的更新");
        if (packaged)
            return responder.reject("新版本 v" + (*update)->version +
                                    " 由系统的软件包管理器安装（例如 sudo apt upgrade）");
        qm::log::info(kCommandsTarget, "正在安装更新 v{} ...", (*update)->version);
        auto installed = updater->download_and_install(
            **update, [](std::size_t, std::optional<std::uint64_t>) {},
            [] { qm::log::info(kCommandsTarget, "更新安装完成，准备重启"); });
        if (!installed) return responder.reject(installed.error().message);
    });
    if (!started) {
        // The thread never ran, so no Release will clear the flag; it is cleared here so a later
        // install can proceed.
        g_installing = false;
        call.responder.reject(started.error().message);
    }
}

Answer get_update_channel() { return installed_by_package_manager() ? "package" : "installer"; }

}  // namespace quenmar
