#include "src/commands/session.h"

#include "base/log.h"
#include "framework/plugins/store.h"
#include "platform/data_protection.h"
#include "src/app_state.h"

namespace quenmar {
namespace {

constexpr const char* kStoreFile = "quenmar.json";
constexpr const char* kTokenKey = "SessionToken";
constexpr const char* kStationKey = "stationId";

qm::Result<std::shared_ptr<qm::Store>> open_store(qm::App& app) {
    auto* plugin = app.plugin<qm::StorePlugin>();
    if (!plugin) return qm::fail("settings store is not available");
    return plugin->store(app, kStoreFile);
}

qm::platform::DataProtection& protection(qm::App& app) {
    return app.state<TokenProtection>().get(app);
}

}  // namespace

Answer get_dnd(qm::App& app) {
    auto dnd = read_dnd(app);
    if (!dnd) return std::unexpected(dnd.error());
    return *dnd;
}

Answer set_dnd(qm::App& app, bool enabled) {
    auto guard = app.state<AppState>().dnd.lock();
    if (!guard) return std::unexpected(guard.error());
    **guard = enabled;
    qm::log::info(kCommandsTarget, "免打扰模式: {}", enabled ? "已开启" : "已关闭");
    return nullptr;
}

Answer get_token(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto value = (*store)->get(kTokenKey);
    if (!value || !value->is_string()) return qm::fail("未找到 SessionToken");
    std::string text = value->get<std::string>();
    if (!qm::platform::is_protected(text)) return text;  // written by an older version
    auto plain = protection(app).unprotect(text);
    if (!plain) {
        // Another user's or a lost key: the session cannot be restored, so the user logs in.
        qm::log::warn(kCommandsTarget, "SessionToken 无法解密，需要重新登录: {}",
                      plain.error().message);
        return qm::fail("未找到 SessionToken");
    }
    return *plain;
}

Answer set_token(qm::App& app, const std::string& token) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto sealed = protection(app).protect(token);
    if (!sealed) return qm::fail("无法保护 SessionToken: " + sealed.error().message);
    (*store)->set(kTokenKey, *sealed);
    if (auto saved = (*store)->save(); !saved) return std::unexpected(saved.error());
    qm::log::info(kCommandsTarget, "SessionToken 已更新");
    return nullptr;
}

Answer clear_cache(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    (*store)->remove(kTokenKey);
    (*store)->remove(kStationKey);
    if (auto saved = (*store)->save(); !saved) return std::unexpected(saved.error());
    qm::log::info(kCommandsTarget, "本地缓存已清除");
    return nullptr;
}

Answer get_station_id(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto value = (*store)->get(kStationKey);
    if (value && value->is_string()) return *value;
    return nullptr;
}

}  // namespace quenmar
