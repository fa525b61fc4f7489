#pragma once
// The tray icon, its menu and the badge of the main window. GUI thread only, except
// check_update_from_tray.

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/app.h"

namespace quenmar {

// Menu ids, in menu order; a null id stands for a separator.
struct TrayMenuEntry {
    const char* id;
    const char* text;
};
inline constexpr std::array<TrayMenuEntry, 6> kTrayMenu{{
    {"show_window", "显示主窗口"},
    {"check_update", "检查更新"},
    {nullptr, nullptr},
    {"toggle_dnd", "免打扰模式"},
    {nullptr, nullptr},
    {"quit_app", "退出Quenmar"},
}};

// What the tray facility reports of a pointer on the icon.
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };
struct TrayIconEvent {
    TrayIconEventKind kind;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

// Builds the menu and the icon; the icon then belongs to the application. A desktop without a
// tray host is not an error: the icon appears when one starts.
qm::Status create_tray(qm::App& app);

// Whether a tray host shows the icon, so that a hidden main window can be brought back from it.
// False before create_tray. The answer follows hosts that come and go.
bool tray_host_present();

// Runs the action of one menu item; any other id is ignored.
void handle_tray_menu_event(qm::App& app, std::string_view id);

// True when the event asks for the main window (a left-button release); the menu itself is
// opened by the tray facility.
bool tray_icon_event_shows_window(const TrayIconEvent& event);
void handle_tray_icon_event(qm::App& app, const TrayIconEvent& event);

// Any thread. Checks for an update (sharing a check that runs) and tells the web workbench by an
// event once it ends; never installs.
void check_update_from_tray(qm::App& app);

// The body of the set_tray_badge command.
qm::Result<nlohmann::json> set_tray_badge(qm::App& app, std::uint32_t count);

}  // namespace quenmar
