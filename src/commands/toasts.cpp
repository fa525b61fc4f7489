#include "src/commands/toasts.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "base/log.h"
#include "framework/args.h"
#include "platform/toast.h"
#include "src/main_window.h"
#include "src/notif_reg.h"

namespace quenmar {
namespace {

constexpr auto kReemitDelay = std::chrono::milliseconds(300);

// Acts on the one response of a shown toast; it arrives with the bus's signal, so no thread
// waits for it.
void on_toast_response(qm::App& app, std::optional<qm::platform::ToastResponse> response,
                       std::string activation_token) {
    if (!response) return;  // the server gave the toast up
    if (*response == qm::platform::ToastResponse::Dismissed) {
        app.emit("notification-dismissed", nullptr);
        return;
    }
    // Window work belongs to the GUI thread; the repeat is timed from the first event's
    // delivery (tasks queued on the GUI thread run in order) by a timer of that thread.
    app.run_on_main([&app, activation_token = std::move(activation_token)] {
        bring_main_window_to_front(app, activation_token);
        app.emit("notification-activated", nullptr);
        app.run_on_main([&app] {
            QTimer::singleShot(kReemitDelay, QCoreApplication::instance(),
                               [&app] { app.emit("notification-activated", nullptr); });
        });
    });
}

qm::platform::ToastService& toast_service() {
    static const std::unique_ptr<qm::platform::ToastService> service =
        qm::platform::make_toast_service();
    return *service;
}

}  // namespace

void show_notification(qm::App& app, qm::Invocation& call) {
    const qm::Args args(call);
    auto title = args.required<std::string>("title");
    auto body = args.required<std::string>("body");
    auto dnd = read_dnd(app);
    if (!dnd) return call.responder.reject(dnd.error().message);
    if (*dnd) {
        qm::log::info(kCommandsTarget, "免打扰模式开启，通知已静音");
        return call.responder.resolve(nullptr);
    }
    qm::platform::Toast toast{title, std::move(body), std::nullopt};
    if (!is_dev_build_dir()) toast.sender = app.context().identifier;
    toast_service().show(
        std::move(toast), [&app, responder = call.responder, title = std::move(title)](
                              qm::Result<std::shared_ptr<qm::platform::ToastChannel>> shown) {
            if (!shown) return responder.reject(shown.error().message);
            qm::log::info(kCommandsTarget, "通知已发送: {}", title);
            // The channel holds its handler until it answers, so the handler must not hold it.
            std::weak_ptr<qm::platform::ToastChannel> channel = *shown;
            (*shown)->on_response(
                [&app, channel](std::optional<qm::platform::ToastResponse> response) {
                    auto held = channel.lock();
                    on_toast_response(app, response, held ? held->activation_token() : "");
                });
            responder.resolve(nullptr);
        });
}

}  // namespace quenmar
