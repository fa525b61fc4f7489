#pragma once
// The compiled-in application context: package information, the window, the security policy,
// the updater settings, the permission set, the HTTP allow-list, the icon and the embedded
// assets. Built once before the event loop starts and never changed; any thread may read it.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets.h"
#include "framework/permissions.h"
#include "framework/url_scope.h"

namespace qm {

struct SemVer {
    int major = 0, minor = 0, patch = 0;
    std::string pre;  // pre-release tag, empty for a release
    bool operator==(const SemVer&) const = default;
};
// "1.2.3", "v1.2.3", "1.2.3-beta.1" (build metadata after '+' is ignored).
Result<SemVer> parse_semver(std::string_view text);
// Ordering by semantic-version precedence (a pre-release sorts before its release).
int compare_semver(const SemVer& a, const SemVer& b);
inline std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    const int c = compare_semver(a, b);
    return c < 0   ? std::strong_ordering::less
           : c > 0 ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
}

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    bool center = false, resizable = true, maximizable = true, minimizable = true, closable = true,
         decorations = true, visible = true, focus = true, incognito = false, zoom_hotkeys = false;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string install_mode;
};

struct WindowIcon {
    int width = 0, height = 0;
    const unsigned char* rgba = nullptr;  // width * height * 4 bytes
};

struct AppContext {
    std::string product_name;
    std::string version;
    SemVer semver;
    std::string identifier;
    std::string package_name;
    std::string description;
    std::string dev_url;
    std::string frontend_dist;
    std::string scheme;  // the application scheme; the origin is scheme://localhost
    std::vector<WindowConfig> windows;
    std::string csp;
    // The coverage map's frame: a host of the application scheme that serves only the frame's
    // files, under a policy of their own. Empty host: no frame is served.
    std::string map_frame_host;
    std::string map_frame_csp;
    UpdaterConfig updater;
    PermissionSet permissions;
    UrlScope http_scope;
    WindowIcon icon;
    EmbeddedAssets assets;

    std::string origin() const { return scheme + "://localhost"; }
    const WindowConfig* window(std::string_view label) const;
};

// Parses the configuration document and takes the assets and icon as they are. Any value that
// cannot be parsed is a fatal error (panic) of the caller's thread.
AppContext build_app_context(std::string_view config_json, EmbeddedAssets assets, WindowIcon icon);

}  // namespace qm
