#include "src/commands.h"

#include <cstdint>
#include <limits>

#include "framework/log.h"
#include "framework/plugins/store.h"
#include "platform/data_protection.h"
#include "src/app_state.h"

namespace quenmar {
namespace {

using nlohmann::json;
using qm::Result;

constexpr std::string_view kTarget = "quenmar::commands";
constexpr const char* kStoreFile = "quenmar.json";
constexpr const char* kTokenKey = "SessionToken";
constexpr const char* kStationKey = "stationId";

// How a JSON value is named in a type error.
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

Args::Error type_error(const qm::Invocation& call, const char* key, const json& v,
                       const char* expected, bool value_error = false) {
    return {std::string("invalid args `") + key + "` for command `" + call.command + "`: " +
            (value_error ? "invalid value: " : "invalid type: ") + describe(v) + ", expected " +
            expected};
}

template <class T>
T decode(const qm::Invocation& call, const char* key, const json& v);

template <>
bool decode<bool>(const qm::Invocation& call, const char* key, const json& v) {
    if (!v.is_boolean()) throw type_error(call, key, v, "a boolean");
    return v.get<bool>();
}

template <>
std::string decode<std::string>(const qm::Invocation& call, const char* key, const json& v) {
    if (!v.is_string()) throw type_error(call, key, v, "a string");
    return v.get<std::string>();
}

template <>
std::uint32_t decode<std::uint32_t>(const qm::Invocation& call, const char* key, const json& v) {
    if (v.is_number_unsigned() || v.is_number_integer()) {
        const bool fits = v.is_number_unsigned()
                              ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                              : v.get<std::int64_t>() >= 0 &&
                                    v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
        if (!fits) throw type_error(call, key, v, "u32", true);
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    }
    throw type_error(call, key, v, "u32");
}

template <>
std::vector<std::string> decode<std::vector<std::string>>(const qm::Invocation& call,
                                                          const char* key, const json& v) {
    if (!v.is_array()) throw type_error(call, key, v, "a sequence");
    std::vector<std::string> out;
    for (const auto& item : v) {
        if (!item.is_string()) throw type_error(call, key, item, "a string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// ---- settings store -------------------------------------------------------------------------

Result<std::shared_ptr<qm::Store>> open_store(qm::App& app) {
    auto* plugin = app.plugin<qm::StorePlugin>();
    if (!plugin) return qm::fail("settings store is not available");
    return plugin->store(app, kStoreFile);
}

qm::platform::DataProtection& protection(qm::App& app) {
    return app.state<TokenProtection>().get(app);
}

// ---- bodies ---------------------------------------------------------------------------------

Result<json> get_dnd(qm::App& app) {
    auto guard = app.state<AppState>().dnd.lock();
    if (!guard) return std::unexpected(guard.error());
    return **guard;
}

Result<json> set_dnd(qm::App& app, bool enabled) {
    auto guard = app.state<AppState>().dnd.lock();
    if (!guard) return std::unexpected(guard.error());
    **guard = enabled;
    qm::log::info(kTarget, "免打扰模式: {}", enabled ? "已开启" : "已关闭");
    return nullptr;
}

Result<json> get_token(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto value = (*store)->get(kTokenKey);
    if (!value || !value->is_string()) return qm::fail("未找到 SessionToken");
    const std::string text = value->get<std::string>();
    if (!qm::platform::is_protected(text)) return text;  // written by an older version
    auto plain = protection(app).unprotect(text);
    if (!plain) {
        // Another user's or a lost key: the session cannot be restored, so the user logs in.
        qm::log::warn(kTarget, "SessionToken 无法解密，需要重新登录: {}", plain.error().message);
        return qm::fail("未找到 SessionToken");
    }
    return *plain;
}

Result<json> set_token(qm::App& app, const std::string& token) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto sealed = protection(app).protect(token);
    if (!sealed) return qm::fail("无法保护 SessionToken: " + sealed.error().message);
    (*store)->set(kTokenKey, *sealed);
    if (auto saved = (*store)->save(); !saved) return std::unexpected(saved.error());
    qm::log::info(kTarget, "SessionToken 已更新");
    return nullptr;
}

Result<json> clear_cache(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    (*store)->remove(kTokenKey);
    (*store)->remove(kStationKey);
    if (auto saved = (*store)->save(); !saved) return std::unexpected(saved.error());
    qm::log::info(kTarget, "本地缓存已清除");
    return nullptr;
}

Result<json> get_station_id(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto value = (*store)->get(kStationKey);
    if (value && value->is_string()) return *value;
    return nullptr;
}

Result<json> show_window(qm::App& app) {
    qm::Window* w = app.window("main");
    if (!w) return nullptr;
    if (auto ok = w->show(); !ok) return std::unexpected(ok.error());
    if (auto ok = w->set_focus(); !ok) return std::unexpected(ok.error());
    return nullptr;
}

Result<json> hide_window(qm::App& app) {
    qm::Window* w = app.window("main");
    if (!w) return nullptr;
    if (auto ok = w->hide(); !ok) return std::unexpected(ok.error());
    return nullptr;
}

Result<json> quit_app(qm::App& app) {
    qm::log::info(kTarget, "用户请求退出应用");
    app.exit(0);
    return nullptr;
}

// ---- table ----------------------------------------------------------------------------------

using Body = Result<json> (*)(qm::App&, qm::Invocation&);

const std::map<std::string_view, Body, std::less<>>& table() {
    static const std::map<std::string_view, Body, std::less<>> t{
        {"get_dnd", [](qm::App& app, qm::Invocation&) { return get_dnd(app); }},
        {"set_dnd",
         [](qm::App& app, qm::Invocation& call) {
             return set_dnd(app, Args(call).required<bool>("enabled"));
         }},
        {"get_token", [](qm::App& app, qm::Invocation&) { return get_token(app); }},
        {"set_token",
         [](qm::App& app, qm::Invocation& call) {
             return set_token(app, Args(call).required<std::string>("token"));
         }},
        {"clear_cache", [](qm::App& app, qm::Invocation&) { return clear_cache(app); }},
        {"get_station_id", [](qm::App& app, qm::Invocation&) { return get_station_id(app); }},
        {"get_app_version",
         [](qm::App& app, qm::Invocation&) -> Result<json> { return app.context().version; }},
        {"get_platform", [](qm::App&, qm::Invocation&) -> Result<json> { return "windows"; }},
        {"show_window", [](qm::App& app, qm::Invocation&) { return show_window(app); }},
        {"hide_window", [](qm::App& app, qm::Invocation&) { return hide_window(app); }},
        {"minimize_to_tray", [](qm::App& app, qm::Invocation&) { return hide_window(app); }},
        {"quit_app", [](qm::App& app, qm::Invocation&) { return quit_app(app); }},
        {"allow_nap", [](qm::App&, qm::Invocation&) -> Result<json> { return nullptr; }},
        {"prevent_nap", [](qm::App&, qm::Invocation&) -> Result<json> { return nullptr; }},
    };
    return t;
}

}  // namespace

template <class T>
T Args::required(const char* key) const {
    auto it = call_.args.find(key);
    if (it == call_.args.end())
        throw Error{std::string("invalid args `") + key + "` for command `" + call_.command +
                    "`: command " + call_.command + " missing required key " + key};
    return decode<T>(call_, key, *it);
}

template <class T>
std::optional<T> Args::optional(const char* key) const {
    auto it = call_.args.find(key);
    if (it == call_.args.end() || it->is_null()) return std::nullopt;
    return decode<T>(call_, key, *it);
}

template bool Args::required<bool>(const char*) const;
template std::string Args::required<std::string>(const char*) const;
template std::uint32_t Args::required<std::uint32_t>(const char*) const;
template std::vector<std::string> Args::required<std::vector<std::string>>(const char*) const;
template std::optional<std::string> Args::optional<std::string>(const char*) const;

bool dispatch_command(qm::App& app, qm::Invocation& call) {
    const auto& t = table();
    auto it = t.find(call.command);
    if (it == t.end()) return false;
    Result<json> result;
    try {
        result = it->second(app, call);
    } catch (const Args::Error& e) {
        call.responder.reject(e.text);
        return true;
    }
    if (result)
        call.responder.resolve(std::move(*result));
    else
        call.responder.reject(result.error().message);
    return true;
}

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (const auto& [name, body] : table()) names.push_back(name);
    return names;
}

}  // namespace quenmar
