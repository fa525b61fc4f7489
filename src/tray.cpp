#include "src/tray.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <memory>

#include "base/log.h"
#include "framework/panic.h"
#include "platform/badge.h"
#include "platform/tray_presence.h"
#include "src/commands/shared.h"
#include "src/commands/updates.h"
#include "src/main_window.h"

namespace quenmar {
namespace {

constexpr std::string_view kTarget = "quenmar::tray";

// Lives as long as the icon, that is until the process ends.
std::unique_ptr<qm::platform::TrayHostWatch>& tray_host_watch() {
    static std::unique_ptr<qm::platform::TrayHostWatch> watch;
    return watch;
}

void report_tray_host(bool present) {
    if (present)
        qm::log::info(kTarget, "检测到系统托盘，关闭窗口将隐藏到托盘");
    else
        qm::log::warn(kTarget, "未检测到系统托盘，关闭窗口将最小化");
}

TrayIconEvent from_activation(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger: return {TrayIconEventKind::Click, MouseButton::Left};
        case QSystemTrayIcon::Context: return {TrayIconEventKind::Click, MouseButton::Right};
        case QSystemTrayIcon::MiddleClick: return {TrayIconEventKind::Click, MouseButton::Middle};
        case QSystemTrayIcon::DoubleClick: return {TrayIconEventKind::DoubleClick};
        default: return {TrayIconEventKind::Move};
    }
}

}  // namespace

qm::Status create_tray(qm::App& app) {
    const auto& ctx = app.context();
    if (!ctx.icon.rgba) qm::panic("no default window icon in the application context");
    // Owned by the application from here on; the host keeps no handle.
    auto* menu = new QMenu();
    for (const auto& entry : kTrayMenu) {
        if (!entry.id) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(entry.text));
        action->setObjectName(QString::fromUtf8(entry.id));
        const std::string id = entry.id;
        QObject::connect(action, &QAction::triggered, menu,
                         [&app, id] { handle_tray_menu_event(app, id); });
    }

    // Right before the icon: the icon takes the kind of tray host there is now.
    tray_host_watch() = std::make_unique<qm::platform::TrayHostWatch>(report_tray_host);
    if (!tray_host_watch()->present()) report_tray_host(false);

    auto* tray = new QSystemTrayIcon(qApp);
    QImage image(ctx.icon.rgba, ctx.icon.width, ctx.icon.height, QImage::Format_RGBA8888);
    tray->setIcon(QIcon(QPixmap::fromImage(image.copy())));
    tray->setToolTip(QString::fromStdString(ctx.product_name));
    tray->setContextMenu(menu);
    QObject::connect(tray, &QSystemTrayIcon::activated, tray,
                     [&app, menu](QSystemTrayIcon::ActivationReason reason) {
                         const TrayIconEvent event = from_activation(reason);
                         handle_tray_icon_event(app, event);
                         // The facility opens the menu on a right click itself; a left click
                         // opens it too, at the pointer. Not for a native Wayland window: a client
                         // cannot place a menu at the pointer there, and the compositor shows it as
                         // a framed window of its own in the middle of the screen.
                         if (event.kind == TrayIconEventKind::Click &&
                             event.button == MouseButton::Left &&
                             !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
                             menu->popup(QCursor::pos());
                     });
    tray->show();
    return {};
}

bool tray_host_present() { return tray_host_watch() && tray_host_watch()->present(); }

void handle_tray_menu_event(qm::App& app, std::string_view id) {
    if (id == "show_window") {
        (void)show_main_window(app);  // serves only the user's view
    } else if (id == "check_update") {
        qm::log::info(kTarget, "托盘菜单: 检查更新");
        check_update_from_tray(app);
    } else if (id == "toggle_dnd") {
        auto now = write_dnd(app, std::nullopt);
        if (!now) return;
        qm::log::info(kTarget, "免打扰模式: {}", *now ? "开启" : "关闭");
    } else if (id == "quit_app") {
        qm::log::info(kTarget, "托盘菜单: 退出应用");
        app.exit(0);
    }
}

bool tray_icon_event_shows_window(const TrayIconEvent& event) {
    return event.kind == TrayIconEventKind::Click && event.button == MouseButton::Left &&
           event.state == ButtonState::Up;
}

void handle_tray_icon_event(qm::App& app, const TrayIconEvent& event) {
    // Serves only the user's view: a failure is ignored.
    if (tray_icon_event_shows_window(event)) (void)show_main_window(app);
}

void check_update_from_tray(qm::App& app) {
    check_for_update(app, [&app](const UpdateCheck& update) {
        if (!update) {
            qm::log::error(kTarget, "托盘: 更新检查失败: {}", update.error().message);
            return;
        }
        const std::optional<qm::Update>& found = *update;
        if (!found) {
            qm::log::info(kTarget, "托盘: 已是最新版本");
            app.emit("update-status", "latest");
            return;
        }
        qm::log::info(kTarget, "托盘: 发现新版本 v{}", found->version);
        app.emit("update-available", found->version);
    });
}

qm::Result<nlohmann::json> set_tray_badge(qm::App& app, std::uint32_t count) {
    if (get_main_window(app)) {
        if (auto shown = qm::platform::set_badge_count(app.context().identifier, count); !shown)
            return std::unexpected(shown.error());
    }
    qm::log::info(kTarget, "任务栏角标更新: {}", count);
    return nullptr;
}

}  // namespace quenmar
