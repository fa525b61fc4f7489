/*
 * Implements the application object, its builder and the adapter through which windows reach it.
 * The builder collects plugins, managed state and hooks into an App it owns. It then either starts
 * the plugins headless or hands the App and an AppWindowHost to the run loop. A command from a
 * window enters App::dispatch, runs through route inside an exception guard, and goes to the
 * host's invoke handler or, for "plugin:" names, through the permission check to the named plugin.
 */
#include "framework/app.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <ranges>

#include "framework/detail/call_edge.h"
#include "framework/detail/run_loop.h"
#include "framework/detail/window_host.h"
#include "framework/panic.h"
#include "framework/plugins/event.h"

namespace qm {

// ---- App ------------------------------------------------------------------------------------

Window* App::window(std::string_view label) const {
    for (const auto& w : windows_)
        if (w->label() == label) return w.get();
    return nullptr;
}

void App::run_on_main(std::function<void()> fn) {
    QCoreApplication* qapp = QCoreApplication::instance();
    // With no QCoreApplication instance the function is dropped and never runs.
    if (!qapp) return;
    QMetaObject::invokeMethod(qapp, std::move(fn), Qt::QueuedConnection);
}

void App::emit(const std::string& event, nlohmann::json payload) {
    if (!events_) return;  // no page can have listened
    // The lambda holds its own copies of the event name and payload, so a queued delivery does not
    // depend on the caller's arguments; it refers to the App by pointer.
    auto deliver = [this, event, payload = std::move(payload)] {
        events_->deliver(*this, event, payload);
    };
    // On the GUI thread the event leaves at once rather than after a turn of the event loop.
    QCoreApplication* qapp = QCoreApplication::instance();
    if (qapp && QThread::currentThread() == qapp->thread())
        deliver();
    else
        run_on_main(std::move(deliver));
}

void App::exit(int code) {
    run_on_main([code] { QCoreApplication::exit(code); });
}

void App::spawn_task(std::function<void()> task) {
    QThreadPool::globalInstance()->start([task = std::move(task)] { catch_panic(task); });
}

Result<std::filesystem::path> App::data_dir() const {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location is an error because joining it to the identifier would give a relative
    // path.
    if (base.isEmpty()) return fail("无法确定应用数据目录");
    return std::filesystem::path(base.toStdString()) / context_.identifier;
}

void App::start_plugins() {
    // Set before any plugin's init runs: the first registered plugin that is an EventPlugin, or
    // null.
    events_ = plugin<EventPlugin>();
    for (auto& p : plugins_) {
        // The first failing init panics with its message, so the plugins after it are never
        // initialised.
        if (auto ok = p->init(*this); !ok) panic("启动应用失败: " + ok.error().message);
    }
}

void App::stop_plugins() {
    for (auto& p : std::views::reverse(plugins_)) p->shutdown(*this);
}

void App::forget_listeners(const std::string& window) {
    if (events_) events_->forget_window(window);
}

void App::on_window_event(const std::string& label, WindowEventHandler handler) {
    // One handler per label; registering the same label again replaces the earlier handler.
    window_handlers_[label] = std::move(handler);
}

void App::window_event(Window& window, WindowEvent& event) {
    auto it = window_handlers_.find(window.label());
    // A label with no handler, or with an empty function, leaves the event as it was.
    if (it != window_handlers_.end() && it->second) it->second(*this, window, event);
}

void App::dispatch(Invocation call) {
    detail::reject_what_escapes(call, [&] { route(call); });
}

void App::route(Invocation& call) {
    // Host commands skip the permission set; a false return from the handler means it did not take
    // the command.
    if (!call.command.starts_with("plugin:")) {
        if (invoke_handler_ && invoke_handler_(*this, call)) return;
        call.responder.reject("Command " + call.command + " not found");
        return;
    }
    // Framework commands pass the permission set first and never reach a facility otherwise.
    if (auto ok = context_.permissions.check(call.command, call.window, call.is_local); !ok) {
        call.responder.reject(ok.error().message);
        return;
    }
    std::string_view plugin_name, command;
    // A permitted name that still cannot be split into plugin and command is rejected as not
    // found.
    if (!split_plugin_command(call.command, plugin_name, command)) {
        call.responder.reject("Command " + call.command + " not found");
        return;
    }
    for (auto& p : plugins_) {
        // Only the first plugin with that name is asked. If its handle returns false the search
        // stops and the call is rejected as unsupported rather than not found.
        if (p->name() == plugin_name) {
            if (p->handle(*this, command, call)) return;
            break;
        }
    }
    call.responder.reject("Command " + call.command + " is not supported by this host");
}

// ---- the windows' view of the application ----------------------------------------------------

// The web-view windows reach the application only through this, so detail/ depends on nothing
// above it.
class AppWindowHost final : public detail::WindowHost {
public:
    explicit AppWindowHost(App& app) : app_(app) {}
    const AppContext& context() const override { return app_.context(); }
    Window* window(std::string_view label) const override { return app_.window(label); }
    void dispatch(Invocation call) override { app_.dispatch(std::move(call)); }
    void run_on_main(std::function<void()> fn) override { app_.run_on_main(std::move(fn)); }
    void page_changed(const std::string& label) override { app_.forget_listeners(label); }
    void window_event(Window& window, WindowEvent& event) override {
        app_.window_event(window, event);
    }
    bool quitting() const override { return app_.quitting(); }

private:
    App& app_;
};

// ---- Builder --------------------------------------------------------------------------------

Builder::Builder() : app_(new App) {}
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    app_->plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(App::SetupHook hook) {
    app_->setup_ = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(App::InvokeHandler handler) {
    app_->invoke_handler_ = std::move(handler);
    return *this;
}

App& Builder::build_headless(AppContext context) {
    app_->context_ = std::move(context);
    app_->start_plugins();
    return *app_;
}

void Builder::run(AppContext context, int argc, char** argv) {
    app_->context_ = std::move(context);
    // Outlives the windows: the run never returns.
    AppWindowHost host(*app_);
    detail::RunLoop::run(*app_, host, argc, argv);
}

}  // namespace qm
