#pragma once
// What the rest of the framework asks of the web-view implementation, so that the window's
// concrete class stays inside detail/. GUI thread only.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

class QWebEngineProfile;

namespace qm {
class Window;
struct AppContext;
struct WindowConfig;
}  // namespace qm

namespace qm::detail {

class WindowHost;

// The one profile of all windows: storage and cache under `data_dir`, the application scheme
// served from the context's assets. The caller owns it and deletes it after the windows.
QWebEngineProfile* make_profile(const AppContext& context, const std::filesystem::path& data_dir);

// A window of `config` on `profile`, its page loading the configured start URL.
std::unique_ptr<Window> open_window(WindowHost& host, const WindowConfig& config,
                                    QWebEngineProfile* profile);

// Saves the page's file downloads: only blob: URLs of the application origin started by the
// top-level document of window `main`, at most 10 a minute, into the user's download folder
// ($HOME/Downloads when that is the home folder) under a plain file name, never over an
// existing file. Everything else is cancelled. Each step is logged.
void handle_downloads(WindowHost& host, QWebEngineProfile* profile);

// Hands one host event to the page of `window`.
void deliver_event(Window& window, const nlohmann::json& event);

}  // namespace qm::detail
