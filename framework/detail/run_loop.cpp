#include "framework/detail/run_loop.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/start_environment.h"
#include "framework/app.h"
#include "framework/detail/qt_messages.h"
#include "framework/detail/webview.h"
#include "framework/engine_switches.h"
#include "framework/panic.h"
#include "platform/foreground.h"

namespace qm::detail {
namespace {

constexpr std::string_view kTarget = "framework::app";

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

void RunLoop::run(App& app, WindowHost& host, int argc, char** argv) {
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
    route_qt_messages();
    auto* qapp = new QApplication(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(ctx.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(ctx.version));
    QApplication::setDesktopFileName(QString::fromStdString(ctx.identifier));
    QApplication::setQuitOnLastWindowClosed(false);

    app.start_plugins();

    auto data = app.data_dir();
    if (!data) panic("启动应用失败: " + data.error().message);
    // Goes before this function ends, after the windows.
    QWebEngineProfile* profile = make_profile(ctx, *data);
    handle_downloads(host, profile);

    QTimer::singleShot(0, qapp, [&app, &host, profile] {
        for (const auto& config : app.context_.windows) {
            std::unique_ptr<Window> window = open_window(host, config, profile);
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

    app.stop_plugins();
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

}  // namespace qm::detail
