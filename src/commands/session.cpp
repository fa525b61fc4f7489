#include "src/commands/session.h"

#include <functional>
#include <memory>

#include "base/log.h"
#include "framework/args.h"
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

// Runs `body` on the store's thread and settles the call with its answer.
void answer_later(qm::App& app, qm::Invocation& call, std::function<Answer(qm::App&)> body) {
    app.state<StoreWork>().queue.post([&app, responder = call.responder, body = std::move(body)] {
        settle(responder, body(app));
    });
}

Answer read_token(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto value = (*store)->get(kTokenKey);
    if (!value || !value->is_string()) return qm::fail("未找到 SessionToken");
    std::string text = value->get<std::string>();
    if (!qm::platform::is_protected(text)) return text;  // written by an older version
    auto& keys = protection(app);
    auto opened = keys.unprotect(text);
    if (!opened) {
        // Another user's or a lost key: the session cannot be restored, so the user logs in.
        qm::log::warn(kCommandsTarget, "SessionToken 无法解密，需要重新登录: {}",
                      opened.error().message);
        if (opened.error().key_out_of_reach) app.state<StoreWork>().out_of_reach = text;
        return qm::fail("未找到 SessionToken");
    }
    if (opened->reprotect) {
        // Opened with the key that is being given up: stored again under the one kept now. On a
        // failure the old key stays, so whichever value reaches the file still opens.
        auto sealed = keys.protect(opened->plain);
        if (sealed) {
            (*store)->set(kTokenKey, *sealed);
            if (auto saved = (*store)->save(); saved)
                keys.stored();
            else
                qm::log::warn(kCommandsTarget, "SessionToken 未能重新加密: {}",
                              saved.error().message);
        } else {
            qm::log::warn(kCommandsTarget, "SessionToken 未能重新加密: {}", sealed.error().message);
        }
    }
    return std::move(opened->plain);
}

Answer write_token(qm::App& app, const std::string& token) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto& keys = protection(app);
    auto sealed = keys.protect(token);
    if (!sealed) return qm::fail("无法保护 SessionToken: " + sealed.error().message);
    (*store)->set(kTokenKey, *sealed);
    if (auto saved = (*store)->save(); !saved) return std::unexpected(saved.error());
    keys.stored();
    qm::log::info(kCommandsTarget, "SessionToken 已更新");
    return nullptr;
}

Answer forget_cache(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    // The page logs out when it finds no token. One whose key could not be asked for at this
    // start is no session of this start: it stays for a start where the key answers.
    const std::string& out_of_reach = app.state<StoreWork>().out_of_reach;
    auto value = (*store)->get(kTokenKey);
    if (value && value->is_string() && !out_of_reach.empty() &&
        value->get<std::string>() == out_of_reach)
        qm::log::warn(kCommandsTarget,
                      "SessionToken 的密钥暂时无法访问，已保留加密的 SessionToken");
    else
        (*store)->remove(kTokenKey);
    (*store)->remove(kStationKey);
    if (auto saved = (*store)->save(); !saved) return std::unexpected(saved.error());
    qm::log::info(kCommandsTarget, "本地缓存已清除");
    return nullptr;
}

Answer read_station_id(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto value = (*store)->get(kStationKey);
    if (value && value->is_string()) return *value;
    return nullptr;
}

}  // namespace

void prepare_token_read(qm::App& app) {
    app.state<StoreWork>().queue.post([&app] {
        auto store = open_store(app);
        if (!store) return;  // the page's get_token reports it
        auto value = (*store)->get(kTokenKey);
        if (value && value->is_string() && qm::platform::is_protected(value->get<std::string>()))
            protection(app).prepare();
    });
}

Answer get_dnd(qm::App& app) {
    auto dnd = read_dnd(app);
    if (!dnd) return std::unexpected(dnd.error());
    return *dnd;
}

Answer set_dnd(qm::App& app, bool enabled) {
    auto now = write_dnd(app, enabled);
    if (!now) return std::unexpected(now.error());
    qm::log::info(kCommandsTarget, "免打扰模式: {}", *now ? "已开启" : "已关闭");
    return nullptr;
}

void get_token(qm::App& app, qm::Invocation& call) { answer_later(app, call, read_token); }

void set_token(qm::App& app, qm::Invocation& call) {
    // Decoded here, so a bad argument is refused at once with the decoder's text.
    auto token = qm::Args(call).required<std::string>("token");
    answer_later(app, call,
                 [token = std::move(token)](qm::App& a) { return write_token(a, token); });
}

void clear_cache(qm::App& app, qm::Invocation& call) { answer_later(app, call, forget_cache); }

void get_station_id(qm::App& app, qm::Invocation& call) {
    answer_later(app, call, read_station_id);
}

}  // namespace quenmar
