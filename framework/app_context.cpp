/*
 * Parses and orders semantic versions, and turns the JSON configuration document into an
 * AppContext. parse_semver strips an optional leading 'v', checks and drops build metadata, checks
 * the pre-release identifiers, then reads three dotted numbers. build_app_context reads each
 * field, panicking on any missing or mistyped required key. It then checks the version, the URLs,
 * the main window, the index page and the map frame host before attaching the icon and assets.
 */
#include "framework/app_context.h"

#include <nlohmann/json.hpp>

#include <QUrl>
#include <array>
#include <charconv>

#include "framework/panic.h"

namespace qm {

namespace {

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones without leading zeros
// when `numeric_rule` (pre-release tags; build metadata may have them).
bool valid_identifiers(std::string_view s, bool numeric_rule) {
    if (s.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t dot = s.find('.', start);
        const std::string_view id =
            s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
        // An empty piece between dots or at either end fails, so "1..2" and "beta." are rejected.
        if (id.empty()) return false;
        bool numeric = true;
        for (char c : id) {
            const bool digit = c >= '0' && c <= '9';
            if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-')
                return false;
            numeric = numeric && digit;
        }
        // A lone '0' passes; "01" fails only under the numeric rule, so "+001" is accepted as
        // metadata but "-01" is not.
        if (numeric_rule && numeric && id.size() > 1 && id.front() == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    std::string_view t = text;
    if (t.starts_with('v')) t.remove_prefix(1);
    // Metadata is split off first, so a '-' inside it, as in "1.0.0+build-5", is not read as a
    // pre-release.
    if (auto plus = t.find('+'); plus != std::string_view::npos) {
        if (!valid_identifiers(t.substr(plus + 1), false))
            return fail("invalid version: " + std::string(text));
        t = t.substr(0, plus);
    }
    SemVer v;
    // The first '-' starts the pre-release, so "1.0.0-rc-1" gets pre "rc-1", which the identifier
    // check allows.
    if (auto dash = t.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(t.substr(dash + 1));
        t = t.substr(0, dash);
        if (!valid_identifiers(v.pre, true)) return fail("invalid version: " + std::string(text));
    }
    const std::array<int*, 3> parts{&v.major, &v.minor, &v.patch};
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t dot = i < 2 ? t.find('.') : t.size();
        if (dot == std::string_view::npos || dot == 0)
            return fail("invalid version: " + std::string(text));
        std::string_view num = t.substr(0, dot);
        if (num.size() > 1 && num.front() == '0')
            return fail("invalid version: " + std::string(text));
        auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), *parts[i]);
        // from_chars must consume the whole part, so "1.2.3x" fails, and a number too large for
        // int fails through the error code.
        if (ec != std::errc() || p != num.data() + num.size() || *parts[i] < 0)
            return fail("invalid version: " + std::string(text));
        t = i < 2 ? t.substr(dot + 1) : std::string_view{};
    }
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // With equal cores, identical tags are equal and an untagged version ranks above a tagged one:
    // 1.0.0-rc.1 < 1.0.0.
    if (a.pre == b.pre) return 0;
    if (a.pre.empty()) return 1;
    if (b.pre.empty()) return -1;
    // Dot-separated identifiers: numeric ones compare as numbers and sort before text.
    std::string_view x = a.pre, y = b.pre;
    while (!x.empty() && !y.empty()) {
        const size_t dx = x.find('.'), dy = y.find('.');
        std::string_view ix = x.substr(0, dx), iy = y.substr(0, dy);
        const bool nx = !ix.empty() && ix.find_first_not_of("0123456789") == std::string_view::npos;
        const bool ny = !iy.empty() && iy.find_first_not_of("0123456789") == std::string_view::npos;
        if (nx && ny) {
            // Comparing length first, then text, gives numeric order without conversion when there
            // are no leading zeros, as parse_semver ensures: "9" < "10".
            if (ix.size() != iy.size()) return ix.size() < iy.size() ? -1 : 1;
            if (int c = ix.compare(iy)) return c < 0 ? -1 : 1;
        } else if (nx != ny) {
            // A numeric identifier ranks below an alphanumeric one: "1" < "alpha".
            return nx ? -1 : 1;
        } else if (int c = ix.compare(iy)) {
            return c < 0 ? -1 : 1;
        }
        x = dx == std::string_view::npos ? std::string_view{} : x.substr(dx + 1);
        y = dy == std::string_view::npos ? std::string_view{} : y.substr(dy + 1);
    }
    if (x.empty() && y.empty()) return 0;
    // When every shared identifier matches, the tag with more identifiers ranks higher: "alpha" <
    // "alpha.1".
    return x.empty() ? -1 : 1;
}

const WindowConfig* AppContext::window(std::string_view label) const {
    for (const auto& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

namespace {

void require_url(const std::string& text, const char* what) {
    const QUrl u(QString::fromStdString(text), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty())
        panic(std::string("invalid ") + what + " in the application configuration: " + text);
}

}  // namespace

AppContext build_app_context(std::string_view config_json, EmbeddedAssets assets, WindowIcon icon) {
    using nlohmann::json;
    json doc;
    try {
        doc = json::parse(config_json);
    } catch (const json::exception& e) {
        panic(std::string("invalid application configuration: ") + e.what());
    }
    AppContext c;
    try {
        c.product_name = doc.at("productName").get<std::string>();
        c.version = doc.at("version").get<std::string>();
        c.identifier = doc.at("identifier").get<std::string>();
        c.package_name = doc.value("packageName", "");
        c.description = doc.value("description", "");
        // at("build") throws when the section is absent, so the section is required even though
        // both of its keys default to empty.
        c.dev_url = doc.at("build").value("devUrl", "");
        c.frontend_dist = doc.at("build").value("frontendDist", "");
        const json& app = doc.at("app");
        c.scheme = app.at("scheme").get<std::string>();
        for (const json& w : app.at("windows")) {
            WindowConfig wc;
            wc.label = w.at("label").get<std::string>();
            wc.url = w.value("url", "index.html");
            // The title falls back to the product name, which must therefore be read before the
            // windows.
            wc.title = w.value("title", c.product_name);
            wc.width = w.value("width", 800);
            wc.height = w.value("height", 600);
            wc.min_width = w.value("minWidth", 0);
            wc.min_height = w.value("minHeight", 0);
            wc.center = w.value("center", false);
            wc.resizable = w.value("resizable", true);
            wc.maximizable = w.value("maximizable", true);
            wc.minimizable = w.value("minimizable", true);
            wc.closable = w.value("closable", true);
            wc.decorations = w.value("decorations", true);
            wc.visible = w.value("visible", true);
            wc.focus = w.value("focus", true);
            wc.incognito = w.value("incognito", false);
            wc.zoom_hotkeys = w.value("zoomHotkeysEnabled", false);
            c.windows.push_back(std::move(wc));
        }
        const json& security = app.at("security");
        c.csp = security.at("csp").get<std::string>();
        // Without mapFrame both frame fields stay empty and no frame is served; with it, both host
        // and csp are required.
        if (security.contains("mapFrame")) {
            c.map_frame_host = security.at("mapFrame").at("host").get<std::string>();
            c.map_frame_csp = security.at("mapFrame").at("csp").get<std::string>();
        }
        const json& up = doc.at("plugins").at("updater");
        c.updater.endpoints = up.at("endpoints").get<std::vector<std::string>>();
        c.updater.pubkey = up.value("pubkey", "");
        // The updater's windows object is required even though installMode inside it defaults to
        // "passive".
        c.updater.install_mode = up.at("windows").value("installMode", "passive");
        const json& perms = doc.at("permissions");
        c.permissions.windows = perms.at("windows").get<std::vector<std::string>>();
        c.permissions.local_only = perms.value("local", true);
        // Each listed command becomes one entry, e.g. {"fs": ["read"]} gives "plugin:fs|read".
        for (const auto& [plugin, cmds] : perms.at("commands").items())
            for (const json& cmd : cmds)
                c.permissions.commands.insert("plugin:" + plugin + "|" + cmd.get<std::string>());
        auto scope = UrlScope::parse(perms.at("httpScope").get<std::vector<std::string>>());
        if (!scope) panic(scope.error().message);
        c.http_scope = std::move(*scope);
    } catch (const json::exception& e) {
        panic(std::string("invalid application configuration: ") + e.what());
    }
    // These checks run on the fully read context, so a malformed version is first stored in
    // c.version and only panics here.
    auto semver = parse_semver(c.version);
    if (!semver) panic(semver.error().message);
    c.semver = *semver;
    for (const auto& e : c.updater.endpoints) require_url(e, "updater endpoint");
    if (!c.dev_url.empty()) require_url(c.dev_url, "development URL");
    if (!c.window("main")) panic("the application configuration has no window labelled main");
    if (!assets.files.contains("/index.html")) panic("the embedded assets have no /index.html");
    // The application itself is served at localhost, so a frame host of localhost would share the
    // application's origin.
    if (c.map_frame_host == "localhost")
        panic("the map frame's host must differ from the application's: localhost");
    c.icon = icon;
    c.assets = std::move(assets);
    return c;
}

}  // namespace qm
