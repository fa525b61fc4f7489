#include "src/startup.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/local_time.h"
#include "base/start_environment.h"
#include "base/utf8.h"
#include "framework/plugins/autostart.h"
#include "framework/plugins/dialog.h"
#include "framework/plugins/event.h"
#include "framework/plugins/http.h"
#include "framework/plugins/process.h"
#include "framework/plugins/store.h"
#include "framework/plugins/updater.h"
#include "framework/plugins/window.h"
#include "framework/threads.h"
#include "platform/single_instance.h"
#include "src/app_state.h"
#include "src/commands/session.h"
#include "src/commands/table.h"
#include "src/generated.h"
#include "src/main_window.h"
#include "src/notif_reg.h"
#include "src/tray.h"

namespace quenmar {
namespace {

constexpr std::string_view kTarget = "quenmar";

// The value of `name` in the environment the process started with (the display's own code
// takes the startup id out of the environment once it runs).
std::string start_variable(std::string_view name) {
    for (char* const* entry = qm::start_environment(); entry && *entry; ++entry) {
        const std::string_view line(*entry);
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=')
            return std::string(line.substr(name.size() + 1));
    }
    return {};
}

// A start while this program runs: the window comes back wherever it went (hidden, minimised,
// behind other windows), the way a toast click brings it.
void handle_new_start(qm::App& app, const qm::platform::Activation& start) {
    if (!get_main_window(app)) return;
    qm::log::info(kTarget, "程序再次启动，已显示主窗口");
    // The launcher's token (Wayland) or startup id (X11) lets the window manager give us the focus.
    bring_main_window_to_front(
        app, start.activation_token.empty() ? start.startup_id : start.activation_token);
}

// A newly installed version has started: this one ends as the tray's quit ends it, and the new
// one takes its place once this process has gone.
void make_way(qm::App& app) {
    qm::log::info(kTarget, "新版本已启动，本实例退出");
    app.exit(0);
}

// First of all plugins: a start that finds this program already running hands over to it and
// ends before the others start, a window exists or the web workbench connects. The version the
// installer has just started (it names its marker file) asks the running one to end instead,
// so the installer does not take it for a failed start and go back to the old version.
class OneInstancePlugin final : public qm::Plugin {
public:
    std::string_view name() const override { return "instance"; }
    qm::Status init(qm::App& app) override {
        auto data = app.data_dir();
        if (!data) return {};  // the framework ends the start with its own error for this
        const qm::platform::Activation own{start_variable("XDG_ACTIVATION_TOKEN"),
                                           start_variable("DESKTOP_STARTUP_ID"),
                                           !start_variable(qm::kInstallMarkerVariable).empty()};
        const qm::platform::InstanceClaim claim = qm::platform::claim_instance(
            app.context().identifier, *data, own, [&app](const qm::platform::Activation& start) {
                if (start.replace)
                    make_way(app);
                else
                    handle_new_start(app, start);
            });
        switch (claim.role) {
            case qm::platform::InstanceRole::First: break;
            case qm::platform::InstanceRole::HandedOver:
                qm::log::info(kTarget, "已有实例在运行，已唤起其窗口");
                std::fflush(nullptr);
                std::_Exit(0);
            case qm::platform::InstanceRole::Alone:
                qm::log::warn(kTarget, "无法确认是否已有实例在运行，将独立运行: {}", claim.detail);
                break;
            case qm::platform::InstanceRole::NotReplaced:
                qm::log::warn(kTarget, "正在运行的实例未在 {} 秒内退出，新版本无法启动: {}",
                              qm::platform::kReplaceWait.count(), claim.detail);
                std::fflush(nullptr);
                std::_Exit(1);
        }
        return {};
    }
};

}  // namespace

std::string format_panic_line(const std::string& time, const qm::PanicInfo& info) {
    const std::string message = info.message ? *info.message : "unknown panic payload";
    std::string location = "unknown";
    if (info.location)
        location = info.location->file + ":" + std::to_string(info.location->line) + ":" +
                   std::to_string(info.location->column);
    return "[" + time + "] [PANIC] " + message + " at " + location + "\n";
}

std::string panic_log_path() {
    std::error_code ec;
    const std::string dir = std::filesystem::temp_directory_path(ec).string();
    if (ec || !qm::utf8::valid(dir)) return {};
    return dir + "/quenmar-panic.log";
}

void log_panic(const qm::PanicInfo& info) {
    const std::string line = format_panic_line(qm::format_local_time_now(), info);
    qm::log::write_stderr(line);
    qm::append_panic_log(panic_log_path(), line);
}

bool format_log_record(std::string& out, const qm::log::Record& record) {
    out = fmt::format("[{}] [{}] [{}] {}\n", qm::format_local_time_now(),
                      qm::log::level_name(record.level), record.target, record.message);
    return true;
}

qm::AppContext build_context_on_own_thread(const std::function<qm::AppContext()>& build) {
    std::unique_ptr<qm::AppContext> context;
    auto ran = qm::run_on_thread_and_join(
        [&] { context = std::make_unique<qm::AppContext>(build()); }, kContextStackSize);
    if (!ran) qm::panic("unable to create thread with 8MiB stack: " + ran.error().message);
    if (!*ran || !context) {
        qm::log::write_stderr("error: the generated application context failed during creation\n");
        std::_Exit(101);
    }
    return std::move(*context);
}

qm::Status setup_app(qm::App& app) {
    prepare_token_read(app);
    if (auto registered = register_aumid(app.context().identifier); !registered)
        qm::log::warn(kTarget, "[notif_reg] AUMID 注册失败(不影响运行): {}",
                      registered.error().message);
    // The tray is part of the window's lifecycle: without it a hidden window could not return.
    if (auto tray = create_tray(app); !tray) return tray;
    if (!get_main_window(app)) qm::panic("main window not found");
    app.on_window_event("main", handle_main_window_event);
    qm::log::info(kTarget, "Quenmar v{} 启动成功", app.context().version);
    return {};
}

void handle_main_window_event(qm::App&, qm::Window& window, qm::WindowEvent& event) {
    if (event.kind == qm::WindowEventKind::CloseRequested) {
        event.prevent_close();
        // Serves only the user's view: errors are ignored. Without a tray host a hidden window
        // could not come back, so it is minimised instead and stays in the task bar.
        if (tray_host_present()) {
            (void)window.hide();
            qm::log::info(kTarget, "窗口关闭请求：已最小化到托盘");
        } else {
            (void)window.minimize();
            qm::log::info(kTarget, "窗口关闭请求：未检测到系统托盘，已最小化窗口");
        }
    } else if (event.kind == qm::WindowEventKind::Destroyed) {
        qm::log::warn(kTarget, "主窗口被销毁（可能是 WebView 崩溃或被系统终止）");
    }
}

void configure_host(qm::Builder& builder) {
    builder.plugin(std::make_unique<qm::EventPlugin>())
        .plugin(std::make_unique<qm::WindowPlugin>())
        .plugin(std::make_unique<qm::StorePlugin>())
        .plugin(std::make_unique<qm::DialogPlugin>())
        .plugin(std::make_unique<qm::UpdaterPlugin>())
        .plugin(std::make_unique<qm::HttpPlugin>())
        .plugin(std::make_unique<qm::ProcessPlugin>())
        .plugin(std::make_unique<qm::AutostartPlugin>());
    builder.manage(std::make_shared<AppState>());
    builder.manage(std::make_shared<TokenProtection>());
    builder.manage(std::make_shared<StoreWork>());
    builder.setup(setup_app);
    builder.invoke_handler(dispatch_command);
}

void install_panic_reporting() {
    qm::set_panic_hook(log_panic);
    qm::set_fatal_signal_log(panic_log_path());
}

void run_host(int argc, char** argv) {
    install_panic_reporting();
    qm::log::init(qm::log::config_from_env(format_log_record));

    qm::Builder builder;
    builder.plugin(std::make_unique<OneInstancePlugin>());
    configure_host(builder);

    qm::EmbeddedAssets assets = generated::embedded_assets();
    qm::AppContext context = build_context_on_own_thread([&] {
        return qm::build_app_context(generated::config_json(), std::move(assets),
                                     generated::window_icon());
    });
    builder.run(std::move(context), argc, argv);
}

}  // namespace quenmar
