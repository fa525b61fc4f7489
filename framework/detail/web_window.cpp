#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <optional>
#include <string_view>

#include "base/log.h"
#include "framework/app_context.h"
#include "framework/args.h"
#include "framework/bridge_message.h"
#include "framework/detail/asset_scheme.h"
#include "framework/detail/web_window.h"
#include "framework/detail/webview.h"
#include "framework/detail/window_host.h"
#include "framework/panic.h"
#include "framework/window_geometry.h"
#include "platform/fonts.h"
#include "platform/foreground.h"
#include "platform/iconify.h"

static void init_bridge_resources() { Q_INIT_RESOURCE(bridge); }

namespace qm::detail {
namespace {

constexpr std::string_view kTarget = "framework::webview";

// The language of the pages' texts (their documents say lang="zh-CN").
constexpr std::string_view kPageLanguage = "zh-cn";

QString read_resource(const QString& path) {
    // The bridge scripts live in a static library, whose resources must be pulled in by name.
    init_bridge_resources();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) panic("missing built-in resource " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

const char* termination_reason(QWebEnginePage::RenderProcessTerminationStatus status) {
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus: return "normal exit";
        case QWebEnginePage::AbnormalTerminationStatus: return "abnormal exit";
        case QWebEnginePage::CrashedTerminationStatus: return "crashed";
        case QWebEnginePage::KilledTerminationStatus: return "killed";
    }
    return "unknown";
}

}  // namespace

// ---- page -----------------------------------------------------------------------------------

WebPage::WebPage(QWebEngineProfile* profile, QString app_scheme, QObject* parent)
    : QWebEnginePage(profile, parent), app_scheme_(std::move(app_scheme)) {}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) {
    // The top-level document always stays on the application origin; frames are governed by
    // the page's security policy.
    if (!main_frame) return true;
    if (is_application_url(url)) return true;
    log::warn(kTarget, "blocked navigation of the main frame to {}",
              url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
    return false;
}

bool WebPage::is_application_url(const QUrl& url) const {
    return url.scheme() == app_scheme_ && url.host() == QLatin1String("localhost");
}

QWebEnginePage* WebPage::createWindow(WebWindowType) { return nullptr; }

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                       int, const QString&) {
    const std::string text = message.toStdString();
    switch (level) {
        case ErrorMessageLevel: log::error("webview::console", "{}", text); break;
        case WarningMessageLevel: log::warn("webview::console", "{}", text); break;
        default: log::info("webview::console", "{}", text); break;
    }
}

// ---- window ---------------------------------------------------------------------------------

WebWindow::WebWindow(WindowHost& host, const WindowConfig& config, QWebEngineProfile* profile)
    : QWidget(nullptr), host_(host), label_(config.label) {
    const AppContext& ctx = host.context();
    setWindowTitle(QString::fromStdString(config.title));
    if (ctx.icon.rgba) {
        QImage icon(ctx.icon.rgba, ctx.icon.width, ctx.icon.height, QImage::Format_RGBA8888);
        setWindowIcon(QIcon(QPixmap::fromImage(icon.copy())));
    }
    // The configured size fits the screen's available area at any scale.
    ScreenArea area{};
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        area = {avail.x(), avail.y(), avail.width(), avail.height()};
    }
    const InitialGeometry initial = fit_to_screen(config.width, config.height, config.min_width,
                                                  config.min_height, config.center, area);
    resize(initial.width, initial.height);
    setMinimumSize(initial.min_width, initial.min_height);
    if (!config.resizable) setFixedSize(initial.width, initial.height);
    if (config.center && area.width > 0) move(initial.x, initial.y);

    view_ = new QWebEngineView(this);
    page_ = new WebPage(profile, QString::fromStdString(ctx.scheme), view_);
    page_->settings()->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    page_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
    // The engine's generic sans-serif is the system's default face, which can lack Chinese glyphs
    // (DejaVu Sans on Debian). Every Chinese character in a font list that ends in sans-serif is
    // then looked up once more in the system's fallback, a font-service round trip for each
    // character and style, many of them as the first pages lay out. The face the system gives
    // Chinese sans-serif text is the one that fallback finds.
    if (const std::string sans = platform::sans_serif_family_for(kPageLanguage); !sans.empty()) {
        page_->settings()->setFontFamily(QWebEngineSettings::SansSerifFont,
                                         QString::fromStdString(sans));
        log::debug(kTarget, "sans-serif text in {}: {}", kPageLanguage, sans);
    }
    view_->setPage(page_);

    channel_ = new QWebChannel(page_);
    endpoint_ =
        new IpcEndpoint([this](const QString& payload) { return on_ipc(payload); }, channel_);
    channel_->registerObject(QStringLiteral("quenmar_ipc"), endpoint_);
    page_->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);

    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("quenmar-bridge"));
    bridge.setWorldId(QWebEngineScript::ApplicationWorld);
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setRunsOnSubFrames(false);
    const QString limits =
        QStringLiteral(
            "window.__quenmarBridgeLimit = %1;\nwindow.__quenmarBridgeTooLarge = '%2';\n")
            .arg(kMaxBridgeMessageChars)
            .arg(QString::fromStdString(bridge_too_large_text()));
    bridge.setSourceCode(
        limits + read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
        QStringLiteral("\n") + read_resource(QStringLiteral(":/quenmar/bridge/ipc_relay.js")) +
        QStringLiteral("\n") + read_resource(QStringLiteral(":/quenmar/bridge/event_relay.js")));
    page_->scripts().insert(bridge);

    // Some navigations of the main frame (to about:blank) never reach acceptNavigationRequest;
    // the window would be left with a blank page. It goes back to the application instead.
    const QUrl start_url(QString::fromStdString(ctx.origin() + "/" + config.url));
    connect(page_, &QWebEnginePage::urlChanged, this, [this, start_url](const QUrl& url) {
        if (url.isEmpty() || page_->is_application_url(url)) return;
        log::warn(kTarget, "blocked navigation of the main frame to {}",
                  url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
        page_->load(start_url);
    });

    // A render process that ends (crash, out of memory, killed) leaves a blank view; the page
    // is loaded again and restores its session from the store.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this, start_url](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status == QWebEnginePage::NormalTerminationStatus) return;
                log::error(
                    kTarget,
                    "the web view's render process ended ({}, exit code {}); reloading the page",
                    termination_reason(status), code);
                page_->load(start_url);
            });

    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        ++generation_;  // answers for the previous document are dropped
        host_.page_changed(label_);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    view_->setUrl(start_url);
}

WebWindow::~WebWindow() {
    // An orderly quit takes the windows down with it; only a window that goes while the
    // application runs is reported.
    if (!host_.quitting()) {
        WindowEvent e{WindowEventKind::Destroyed};
        host_.window_event(*this, e);
    }
    // The page must go before the profile it belongs to; the view owns it.
    delete view_;
}

Status WebWindow::show() {
    QWidget::show();
    return {};
}

Status WebWindow::hide() {
    QWidget::hide();
    return {};
}

Status WebWindow::set_focus() {
    raise();
    // Not activateWindow(): on X11 Qt stamps that request with the time of the last event it saw,
    // 0 before any input came, which window managers refuse or complain about. An active window
    // has nothing to ask for.
    if (!isActiveWindow()) platform::request_activation(windowHandle());
    view_->setFocus();
    return {};
}

Status WebWindow::unminimize() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    return {};
}

Status WebWindow::minimize() {
    if (!platform::iconify(windowHandle())) showMinimized();
    return {};
}

bool WebWindow::is_visible() const { return isVisible(); }
bool WebWindow::is_minimized() const { return isMinimized(); }
bool WebWindow::is_focused() const { return isActiveWindow(); }

Status WebWindow::request_user_attention(UserAttention kind) {
    // 0 keeps the hint until the window is activated; otherwise the window manager drops it
    // after a short time.
    QApplication::alert(this, kind == UserAttention::Critical ? 0 : 3000);
    return {};
}
std::string WebWindow::url() const { return page_->url().toString().toStdString(); }

bool WebWindow::on_application_origin() const {
    const QUrl u = page_->url();
    return u.scheme() == QString::fromStdString(host_.context().scheme) &&
           u.host() == QLatin1String("localhost") && u.port() == -1 && u.userInfo().isEmpty();
}

QString WebWindow::on_ipc(const QString& payload) {
    // Only the top-level document on the application origin gets an answer at all.
    if (!on_application_origin()) {
        log::warn(kTarget, "dropped a call from a page outside the application origin");
        return {};
    }
    BridgeMessage msg =
        read_bridge_message(std::u16string_view(reinterpret_cast<const char16_t*>(payload.utf16()),
                                                static_cast<std::size_t>(payload.size())));
    if (!msg.id) {
        // Nothing to answer: the page's bridge could not match a reply to any of its calls.
        log::warn(kTarget, "dropped a bridge message without a readable id: {}",
                  msg.error.empty() ? std::string("no `id`") : msg.error);
        return {};
    }
    const std::int64_t id = *msg.id;
    Invocation call;
    call.command = std::move(msg.command);
    call.window = label_;
    call.is_local = true;
    const std::uint64_t gen = generation_;
    QPointer<WebWindow> self(this);
    WindowHost* host = &host_;
    // An answer given on this thread while the call runs rides back on the call itself; any
    // later one (another thread, a timer) is a reply message of its own.
    auto inline_reply = std::make_shared<std::optional<std::string>>();
    auto running = std::make_shared<bool>(true);
    QThread* const gui = thread();
    call.responder = Responder(call.command, [host, self, gen, id, inline_reply, running, gui](
                                                 bool ok, nlohmann::json payload) {
        nlohmann::json reply = {{"id", id}, {"ok", ok}};
        reply[ok ? "value" : "error"] = std::move(payload);
        if (QThread::currentThread() == gui && *running) {
            *inline_reply = reply.dump();
            return;
        }
        host->run_on_main([self, gen, reply = std::move(reply)] {
            if (self) self->deliver_reply(gen, reply);
        });
    });
    auto finish = [&]() -> QString {
        *running = false;
        // Answers for a document that went meanwhile are dropped, as deliver_reply does.
        if (!*inline_reply || gen != generation_) return {};
        return QString::fromStdString(**inline_reply);
    };
    if (!msg.error.empty()) {
        log::warn(kTarget, "{}", msg.error);
        call.responder.reject(msg.error);
        return finish();
    }
    if (!msg.args.is_null()) {
        if (!msg.args.is_object()) {
            call.responder.reject(
                args_error_text(call.command, {}, "arguments must be a JSON object"));
            return finish();
        }
        call.args = std::move(msg.args);
    }
    host_.dispatch(std::move(call));
    return finish();
}

void WebWindow::deliver_reply(std::uint64_t generation, const nlohmann::json& reply) {
    if (generation != generation_) return;
    Q_EMIT endpoint_->reply(QString::fromStdString(reply.dump()));
}

void WebWindow::deliver_event(const nlohmann::json& event) {
    Q_EMIT endpoint_->hostEvent(QString::fromStdString(event.dump()));
}

void WebWindow::closeEvent(QCloseEvent* event) {
    WindowEvent e{WindowEventKind::CloseRequested};
    host_.window_event(*this, e);
    if (e.close_prevented)
        event->ignore();
    else
        event->accept();
}

void WebWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        WindowEvent e{isActiveWindow() ? WindowEventKind::Focused : WindowEventKind::Unfocused};
        host_.window_event(*this, e);
    }
    QWidget::changeEvent(event);
}

// ---- what the framework asks of the web view ------------------------------------------------

QWebEngineProfile* make_profile(const AppContext& context, const std::filesystem::path& data_dir) {
    auto* profile = new QWebEngineProfile(QStringLiteral("quenmar"));
    profile->setPersistentStoragePath(QString::fromStdString((data_dir / "webview").string()));
    profile->setCachePath(QString::fromStdString((data_dir / "webview-cache").string()));
    auto* handler = new AssetSchemeHandler(context, profile);
    profile->installUrlSchemeHandler(QByteArray::fromStdString(context.scheme), handler);
    return profile;
}

std::unique_ptr<Window> open_window(WindowHost& host, const WindowConfig& config,
                                    QWebEngineProfile* profile) {
    return std::make_unique<WebWindow>(host, config, profile);
}

void deliver_event(Window& window, const nlohmann::json& event) {
    if (auto* w = dynamic_cast<WebWindow*>(&window)) w->deliver_event(event);
}

}  // namespace qm::detail
