#include "framework/app.h"

#include <QApplication>
#include <QMetaObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/log.h"
#include "base/start_environment.h"
#include "framework/args.h"
#include "framework/detail/events.h"
#include "framework/detail/webview.h"
#include "framework/detail/window_host.h"
#include "framework/engine_switches.h"
#include "framework/panic.h"
#include "platform/foreground.h"

namespace qm {
namespace {

constexpr std::string_view kTarget = "framework::app";

// Said at every start once the scene graph draws in software without OpenGL: expected, so
// they are no warnings.
bool expected_without_opengl(const QString& msg) {
    return msg.startsWith(
               QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
           msg.startsWith(QLatin1String("No suitable graphics backend found"));
}

void qt_message(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    const std::string text = msg.toStdString();
    if (type == QtWarningMsg && expected_without_opengl(msg)) type = QtDebugMsg;
    switch (type) {
        case QtFatalMsg: panic(text);
        case QtCriticalMsg: log::error("qt", "{}", text); break;
        case QtWarningMsg: log::warn("qt", "{}", text); break;
        case QtInfoMsg: log::info("qt", "{}", text); break;
        case QtDebugMsg: log::debug("qt", "{}", text); break;
    }
}

// The one edge between a command's handler and its caller: whatever the handler throws becomes
// the call's rejection with its text, so no handler needs a try/catch of its own.
template <class Handler>
void reject_what_escapes(Invocation& call, Handler&& handler) noexcept {
    try {
        handler();
    } catch (const PanicUnwind&) {
        // Already reported: a fatal error of the main thread ends the process (exit code 101
        // through the terminate handler).
        std::terminate();
    } catch (const std::exception& e) {
        call.responder.reject(e.what());
    } catch (...) {
        call.responder.reject("Command " + call.command + " failed");
    }
}

// The engine reads its switches from the environment when it starts; ours go in front of any
// already there (see engine_flags).
void add_engine_switches() {
    const QByteArray existing = qgetenv(kEngineFlagsVariable);
    const std::string_view given(existing.constData(), existing.size());
    const bool sandbox_off = qEnvironmentVariableIsSet(kEngineNoSandboxVariable);
    log::info(kTarget, "{}", engine_sandbox_text(given, sandbox_off));
    const std::string flags = engine_flags(given, sandbox_off);
    qputenv(kEngineFlagsVariable, QByteArray::fromStdString(flags));
}

}  // namespace

// ---- App ------------------------------------------------------------------------------------

Window* App::window(std::string_view label) const {
    for (const auto& w : windows_)
        if (w->label() == label) return w.get();
    return nullptr;
}

void App::run_on_main(std::function<void()> fn) {
    QCoreApplication* qapp = QCoreApplication::instance();
    if (!qapp) return;
    QMetaObject::invokeMethod(qapp, std::move(fn), Qt::QueuedConnection);
}

void App::emit(const std::string& event, nlohmann::json payload) {
    auto deliver = [this, event, payload = std::move(payload)] {
        for (const auto& l : events_->listeners_of(event)) {
            if (Window* w = window(l.window))
                detail::deliver_event(
                    *w,
                    {{"event", event}, {"id", l.id}, {"handler", l.handler}, {"payload", payload}});
        }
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
    if (base.isEmpty()) return fail("无法确定应用数据目录");
    return std::filesystem::path(base.toStdString()) / context_.identifier;
}

void App::forget_listeners(const std::string& window) { events_->clear_window(window); }

void App::on_window_event(const std::string& label, WindowEventHandler handler) {
    window_handlers_[label] = std::move(handler);
}

void App::window_event(Window& window, WindowEvent& event) {
    auto it = window_handlers_.find(window.label());
    if (it != window_handlers_.end() && it->second) it->second(*this, window, event);
}

void App::dispatch(Invocation call) {
    reject_what_escapes(call, [&] { route(call); });
}

void App::route(Invocation& call) {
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
    if (!split_plugin_command(call.command, plugin_name, command)) {
        call.responder.reject("Command " + call.command + " not found");
        return;
    }
    if (plugin_name == "event" && handle_event_command(command, call)) return;
    if (plugin_name == "window") {
        Window* w = window(call.window);
        if (w && command == "is_minimized") return call.responder.resolve(w->is_minimized());
        if (w && command == "is_focused") return call.responder.resolve(w->is_focused());
        if (w && command == "is_visible") return call.responder.resolve(w->is_visible());
    }
    for (auto& p : plugins_) {
        if (p->name() == plugin_name) {
            if (p->handle(*this, command, call)) return;
            break;
        }
    }
    call.responder.reject("Command " + call.command + " is not supported by this host");
}

bool App::handle_event_command(std::string_view command, Invocation& call) {
    const Args args(std::string(command), call.args);
    if (command == "listen") {
        auto event = args.get<std::string>("event");
        auto handler = args.get<std::int64_t>("handler");
        if (!event || !handler) args.reject("expected `event` (string) and `handler` (integer)");
        call.responder.resolve(events_->listen(call.window, *event, *handler));
        return true;
    }
    if (command == "unlisten") {
        auto event = args.get<std::string>("event");
        auto id = args.get<std::uint64_t>("eventId");
        if (!event || !id) args.reject("expected `event` (string) and `eventId` (integer)");
        events_->unlisten(call.window, *event, *id);
        call.responder.resolve();
        return true;
    }
    if (command == "emit" || command == "emit_to") {
        auto event = args.get<std::string>("event");
        if (!event) args.reject("expected `event` (string)");
        emit(*event, args.get<nlohmann::json>("payload").value_or(nullptr));
        call.responder.resolve();
        return true;
    }
    return false;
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

Builder::Builder() : app_(new App) { app_->events_ = std::make_unique<detail::EventHub>(); }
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
    for (auto& p : app_->plugins_) {
        if (auto ok = p->init(*app_); !ok) panic("启动应用失败: " + ok.error().message);
    }
    return *app_;
}

void Builder::run(AppContext context, int argc, char** argv) {
    App& app = *app_;
    app.context_ = std::move(context);
    const AppContext& ctx = app.context_;
    // What follows sets the engine's and the display's variables for this process only.
    keep_start_environment();

    // The scheme must be known before the application object exists.
    QWebEngineUrlScheme scheme(QByteArray::fromStdString(ctx.scheme));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    // These machines have no GPU: the scene graph that shows the web view draws in software,
    // which keeps OpenGL and its shader compiler out of the process (and off the start-up).
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") &&
        !qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Nothing draws with OpenGL then: the X connection need not load a GL driver.
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
    } else {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }

    add_engine_switches();
    platform::choose_window_system();
    qInstallMessageHandler(qt_message);
    auto* qapp = new QApplication(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(ctx.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(ctx.version));
    QApplication::setDesktopFileName(QString::fromStdString(ctx.identifier));
    QApplication::setQuitOnLastWindowClosed(false);

    for (auto& p : app.plugins_) {
        if (auto ok = p->init(app); !ok) panic("启动应用失败: " + ok.error().message);
    }

    auto data = app.data_dir();
    if (!data) panic("启动应用失败: " + data.error().message);
    // Outlives the windows and the profile: both go before this function ends.
    AppWindowHost host(app);
    QWebEngineProfile* profile = detail::make_profile(ctx, *data);
    detail::handle_downloads(host, profile);

    QTimer::singleShot(0, qapp, [&app, &host, profile] {
        for (const auto& config : app.context_.windows) {
            std::unique_ptr<Window> window = detail::open_window(host, config, profile);
            // Serves only the user's view: a failure leaves the window to the tray.
            if (config.visible) {
                (void)window->show();
                if (config.focus) (void)window->set_focus();
            }
            app.windows_.push_back(std::move(window));
        }
        if (app.setup_) {
            if (auto ok = app.setup_(app); !ok)
                panic("Failed to setup app: error encountered during setup hook: " +
                      ok.error().message);
        }
    });

    const int code = qapp->exec();
    app.quitting_ = true;

    for (auto it = app.plugins_.rbegin(); it != app.plugins_.rend(); ++it) (*it)->shutdown(app);
    QThreadPool::globalInstance()->waitForDone(2000);
    app.windows_.clear();
    delete profile;
    // The application object's teardown shuts the web engine down, which writes what the page
    // put into its storage; without it a quit right after a change loses the change.
    delete qapp;
    std::fflush(nullptr);
    // Static destructors of the web engine are not safe to run here; everything the program
    // owns has been shut down above.
    std::_Exit(code);
}

}  // namespace qm
