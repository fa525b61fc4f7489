#pragma once
// The Qt WebEngine window behind qm::Window, with its page, channel and IPC endpoint.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "framework/window.h"

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;

namespace qm::detail {

class WindowHost;

// The object the isolated world talks to.
class IpcEndpoint : public QObject {
    Q_OBJECT
public:
    // Returns the reply when the call was answered while it ran (empty otherwise): it then
    // goes back with the call's own answer instead of as a message of its own.
    using Handler = std::function<QString(const QString& payload)>;
    explicit IpcEndpoint(Handler handler, QObject* parent)
        : QObject(parent), handler_(std::move(handler)) {}
    Q_INVOKABLE QString invoke(const QString& payload) { return handler_(payload); }

Q_SIGNALS:
    void reply(const QString& json);
    void hostEvent(const QString& json);

private:
    Handler handler_;
};

class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(QWebEngineProfile* profile, QString app_scheme, QObject* parent);
    bool is_application_url(const QUrl& url) const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;

private:
    QString app_scheme_;
};

class WebWindow : public QWidget, public qm::Window {
    Q_OBJECT
public:
    WebWindow(WindowHost& host, const WindowConfig& config, QWebEngineProfile* profile);
    ~WebWindow() override;

    const std::string& label() const override { return label_; }
    Status show() override;
    Status hide() override;
    Status set_focus() override;
    Status unminimize() override;
    Status minimize() override;
    bool is_visible() const override;
    bool is_minimized() const override;
    bool is_focused() const override;
    Status request_user_attention(UserAttention kind) override;
    QWindow* native_window() const override { return windowHandle(); }
    std::string url() const override;

    // Settles a call of this window's current page; dropped when the page has gone since.
    void deliver_reply(std::uint64_t generation, const nlohmann::json& reply);
    void deliver_event(const nlohmann::json& event);
    std::uint64_t generation() const { return generation_; }

    QWebEnginePage* page() const { return page_; }
    // The top-level document is on the application origin.
    bool on_application_origin() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString on_ipc(const QString& payload);

    WindowHost& host_;
    std::string label_;
    QWebEngineView* view_ = nullptr;
    WebPage* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    IpcEndpoint* endpoint_ = nullptr;
    std::uint64_t generation_ = 1;
};

}  // namespace qm::detail
