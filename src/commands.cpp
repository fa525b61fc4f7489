/*
 * Runs the host's built-in commands: a dispatcher finds a call's name in one of two static tables,
 * decodes its JSON arguments through Args, and either turns a body's Result into one resolve or
 * reject, or lets a deferred body settle the responder itself later from a callback or task.
 * Bodies share the do-not-disturb flag in AppState, the settings file holding the sealed session
 * token and the station id, and the window, toast, speech, audio and updater services. Argument
 * errors are thrown as Args::Error from decode and caught only in dispatch_command, so a bad
 * argument rejects the call. The voice announcement steps at the end are exported for speak_text
 * and play_voice_announcement.
 */
#include "src/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "framework/log.h"
#include "framework/panic.h"
#include "framework/plugins/store.h"
#include "platform/data_protection.h"
#include "platform/foreground.h"
#include "platform/speech.h"
#include "platform/toast.h"
#include "src/app_state.h"
#include "src/notif_reg.h"
#include "src/tray.h"

#include <QApplication>
#include <QWidget>

#include <atomic>

#include "framework/plugins/updater.h"

namespace quenmar {
namespace {

using nlohmann::json;
using qm::Result;

// Log target for every message written from this file.
constexpr std::string_view kTarget = "quenmar::commands";
constexpr const char* kStoreFile = "quenmar.json";
// clear_cache removes exactly these two keys; get_token and set_token use only the first.
constexpr const char* kTokenKey = "SessionToken";
constexpr const char* kStationKey = "stationId";

// How a JSON value is named in a type error.
std::string describe(const json& v) {
    // Gives the wording that type_error puts after "invalid type:". Numbers and strings show their
    // JSON text, so 5 gives "integer `5`" and "a" gives "string \"a\"" with the quotes. Arrays and
    // objects are named only by their kind.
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

// value_error switches "invalid type" to "invalid value" for a value of the right kind but out of
// range. For example, a count of -1 in set_tray_badge gives "invalid args `count` for command
// `set_tray_badge`: invalid value: integer `-1`, expected u32".
Args::Error type_error(const qm::Invocation& call, const char* key, const json& v,
                       const char* expected, bool value_error = false) {
    return {std::string("invalid args `") + key + "` for command `" + call.command + "`: " +
            (value_error ? "invalid value: " : "invalid type: ") + describe(v) + ", expected " +
            expected};
}

// Only declared here, so only the specializations below exist. An Args call with any other T has
// nothing to link against.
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
    // Both JSON integer kinds are accepted. A float, even 3.0, falls to the type error at the end.
    if (v.is_number_unsigned() || v.is_number_integer()) {
        // The range is checked per storage kind: unsigned values up to 4294967295, signed values
        // from 0 up to the same bound. So -1 and 4294967296 both give value errors.
        const bool fits = v.is_number_unsigned()
                              ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                              : v.get<std::int64_t>() >= 0 &&
                                    v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
        if (!fits) throw type_error(call, key, v, "u32", true);
        // After the check the value lies in 0..4294967295, so reading it as uint64_t and narrowing
        // it leaves it unchanged.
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
        // The first non-string element is reported under the array's key with that element's
        // description. An empty array decodes to an empty vector.
        if (!item.is_string()) throw type_error(call, key, item, "a string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// ---- settings store -------------------------------------------------------------------------

Result<std::shared_ptr<qm::Store>> open_store(qm::App& app) {
    auto* plugin = app.plugin<qm::StorePlugin>();
    // Without the store plugin, every store-backed command rejects with this text.
    if (!plugin) return qm::fail("settings store is not available");
    return plugin->store(app, kStoreFile);
}

qm::platform::DataProtection& protection(qm::App& app) {
    // The protection is built by TokenProtection::get on its first call and reused from then on.
    return app.state<TokenProtection>().get(app);
}

// ---- bodies ---------------------------------------------------------------------------------

Result<json> get_dnd(qm::App& app) {
    // lock() can return an error instead of a guard. That error becomes the command's rejection.
    auto guard = app.state<AppState>().dnd.lock();
    if (!guard) return std::unexpected(guard.error());
    return **guard;
}

Result<json> set_dnd(qm::App& app, bool enabled) {
    auto guard = app.state<AppState>().dnd.lock();
    if (!guard) return std::unexpected(guard.error());
    **guard = enabled;
    qm::log::info(kTarget, "免打扰模式: {}", enabled ? "已开启" : "已关闭");
    // A null result resolves the call with JSON null.
    return nullptr;
}

Result<json> get_token(qm::App& app) {
    auto store = open_store(app);
    if (!store) return std::unexpected(store.error());
    auto value = (*store)->get(kTokenKey);
    // A missing key and a non-string value give the same text as an undecryptable token, so the
    // caller treats all three as "no session".
    if (!value || !value->is_string()) return qm::fail("未找到 SessionToken");
    const std::string text = value->get<std::string>();
    // A plain token is returned as it is. The next set_token stores it sealed.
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
    // The token is sealed before the store is touched, so a failed protect writes nothing.
    auto sealed = protection(app).protect(token);
    if (!sealed) return qm::fail("无法保护 SessionToken: " + sealed.error().message);
    (*store)->set(kTokenKey, *sealed);
    // The value is written with set and then persisted with save; a failing save rejects the call.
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
    // A missing or non-string station id resolves as null, not as an error, unlike get_token.
    if (value && value->is_string()) return *value;
    return nullptr;
}

Result<json> show_window(qm::App& app) {
    qm::Window* w = app.window("main");
    // A missing main window is not an error. The call still resolves with null.
    if (!w) return nullptr;
    // Show comes before focus, and a failing show skips the focus.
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

// ---- toasts ---------------------------------------------------------------------------------

constexpr auto kReemitDelay = std::chrono::milliseconds(300);

Result<bool> read_dnd(qm::App& app) {
    auto guard = app.state<AppState>().dnd.lock();
    if (!guard) return std::unexpected(guard.error());
    // The flag is returned by value, so the lock is released as soon as this returns.
    return **guard;
}

// Side work that cannot get a thread is given up with a warning; the command still resolves.
void spawn_side_thread(std::function<void()> body) {
    // The body runs on a detached helper thread. If the spawn fails, the work is only logged as
    // lost.
    if (auto started = qm::spawn_thread(std::move(body)); !started)
        qm::log::warn(kTarget, "failed to spawn thread: {}", started.error().message);
}

// GUI thread. Every step serves only the user's view, so failures are ignored.
void bring_main_window_to_front(qm::App& app) {
    qm::Window* w = app.window("main");
    if (!w) return;
    (void)w->show();
    (void)w->unminimize();
    // If the forced bring-to-front fails, plain focus is used and the function returns early, so
    // the success line is logged only on the forced path.
    if (auto ok = qm::platform::bring_to_front(*w); !ok) {
        qm::log::warn(kTarget, "获取窗口句柄失败，回退普通聚焦: {}", ok.error().message);
        (void)w->set_focus();
        return;
    }
    (void)w->set_focus();
    qm::log::info(kTarget, "主窗口已强制前置并聚焦");
}

void reemit_toast_activation(qm::App& app) {
    // Runs on a side thread. Listeners see "notification-activated" a second time, about 300 ms
    // after the first.
    std::this_thread::sleep_for(kReemitDelay);
    app.emit("notification-activated", nullptr);
}

// One per shown toast: waits for its one response and acts on it.
void watch_toast_response(qm::App& app, qm::platform::ToastChannel& channel) {
    // Blocks this side thread until the toast's single response arrives.
    const auto response = channel.receive();
    if (!response) return;  // the server gave the toast up
    if (*response == qm::platform::ToastResponse::Dismissed) {
        app.emit("notification-dismissed", nullptr);
        return;
    }
    // Window work belongs to the GUI thread; the repeat is timed from the first event's
    // delivery (tasks queued on the GUI thread run in order).
    app.run_on_main([&app] {
        bring_main_window_to_front(app);
        app.emit("notification-activated", nullptr);
        // The inner task is queued behind the first emit on the GUI queue. Only then is the thread
        // spawned that sleeps and emits again.
        app.run_on_main([&app] { spawn_side_thread([&app] { reemit_toast_activation(app); }); });
    });
}

qm::platform::ToastService& toast_service() {
    // A function-local static, so one service is made on the first notification, with
    // initialization made thread-safe by C++ rules. It lives until the program ends.
    static const std::unique_ptr<qm::platform::ToastService> service =
        qm::platform::make_toast_service();
    return *service;
}

// Answers later: the toast is shown asynchronously.
void show_notification(qm::App& app, qm::Invocation& call) {
    const Args args(call);
    // Missing or mistyped arguments throw here, before anything runs, and dispatch_command rejects
    // the call.
    auto title = args.required<std::string>("title");
    auto body = args.required<std::string>("body");
    auto dnd = read_dnd(app);
    if (!dnd) return call.responder.reject(dnd.error().message);
    if (*dnd) {
        qm::log::info(kTarget, "免打扰模式开启，通知已静音");
        // With do-not-disturb on, the call succeeds silently instead of failing.
        return call.responder.resolve(nullptr);
    }
    // title is copied because it is still needed for the log line in the callback, while body is
    // moved. The sender is set only outside the development build directory.
    qm::platform::Toast toast{title, std::move(body), std::nullopt};
    if (!is_dev_build_dir()) toast.sender = app.context().identifier;
    // The callback resolves once the toast is shown, not when the user answers it. The responder
    // is captured by copy and app by reference.
    toast_service().show(
        std::move(toast),
        [&app, responder = call.responder, title = std::move(title)](
            Result<std::shared_ptr<qm::platform::ToastChannel>> shown) {
            if (!shown) return responder.reject(shown.error().message);
            qm::log::info(kTarget, "通知已发送: {}", title);
            spawn_side_thread(
                [&app, channel = std::move(*shown)] { watch_toast_response(app, *channel); });
            responder.resolve(nullptr);
        });
}

// ---- voice ----------------------------------------------------------------------------------

Result<json> speak_text(qm::App& app, const std::string& text) {
    auto dnd = read_dnd(app);
    if (!dnd) return std::unexpected(dnd.error());
    if (*dnd) {
        qm::log::info(kTarget, "免打扰模式开启，语音已静音");
        return nullptr;
    }
    // The blank check comes after the mute check. A text of only spaces or tabs resolves null
    // without speaking.
    if (is_blank(text)) return nullptr;
    const std::string preview = speech_preview(text);
    // The text is copied into the thread, where speak blocks. Failures there are only logged,
    // because the command has already resolved.
    spawn_side_thread([text] {
        if (auto spoken = qm::platform::speak(text); !spoken)
            qm::log::warn(kTarget, "[voice] SAPI TTS 失败: {}", spoken.error().message);
    });
    // Logs only the first 20 code points, from speech_preview.
    qm::log::info(kTarget, "语音播报(TTS): {}", preview);
    return nullptr;
}

Result<json> play_voice_announcement(qm::App& app, const std::string& type) {
    auto dnd = read_dnd(app);
    if (!dnd) return std::unexpected(dnd.error());
    if (*dnd) return nullptr;
    const auto relative = voice_file_for_type(type);
    // An unknown type rejects. So does a clip found in none of the search folders, with a message
    // naming the clip's relative path.
    if (!relative) return qm::fail("未知的订单通知类型: " + type);
    auto path = find_voice_file(*relative, voice_search_dirs());
    if (!path)
        return qm::fail("找不到语音文件 " + std::string(*relative) +
                        "（绿色版 zip 必须包含 assets/voices/*.mp3）");
    qm::log::info(kTarget, "语音播报: {} ({})", type, path->string());
    spawn_side_thread([path = std::move(*path)] {
        // The audio output is made anew on the side thread for each clip.
        auto output = qm::platform::make_audio_output();
        if (auto failed = play_voice_file(path, *output))
            qm::log::warn(kTarget, "[voice] mp3 播放失败: {}", *failed);
    });
    return nullptr;
}

// ---- window presence ------------------------------------------------------------------------

Result<json> request_user_attention(qm::App& app, const std::optional<std::string>& kind) {
    qm::Window* w = app.window("main");
    if (!w) return nullptr;
    // Any other kind, and an absent kind, is treated as informational.
    const bool critical = kind && *kind == "critical";
    // The alert needs the window to also be a QWidget; otherwise the call fails with a message.
    auto* widget = dynamic_cast<QWidget*>(w);
    if (!widget) return qm::fail("主窗口不支持注意请求");
    // Sets the window's urgency hint; 0 keeps it until the window is activated, as critical
    // asks, while informational lets the window manager drop it after a short time.
    QApplication::alert(widget, critical ? 0 : 3000);
    qm::log::info(kTarget, "请求用户注意: {}", critical ? "Critical" : "Informational");
    return nullptr;
}

// ---- updates --------------------------------------------------------------------------------

void check_update(qm::App& app, qm::Invocation& call) {
    // The check runs on a spawned task. It resolves "latest" when no update is found, otherwise
    // the new version string.
    app.spawn_task([&app, responder = call.responder] {
        auto updater = qm::Updater::build(app);
        if (!updater) return responder.reject(updater.error().message);
        auto update = updater->check();
        if (!update) return responder.reject(update.error().message);
        if (!*update) {
            qm::log::info(kTarget, "当前已是最新版本");
            return responder.resolve("latest");
        }
        qm::log::info(kTarget, "发现新版本: v{}", (*update)->version);
        responder.resolve((*update)->version);
    });
}

// Two installers started at once would race over the same installation.
std::atomic<bool> g_installing{false};

void install_update(qm::App& app, qm::Invocation& call) {
    // exchange returns the previous value, so a second call made while an install is running is
    // rejected at once.
    if (g_installing.exchange(true))
        return call.responder.reject("已有更新正在安装，请等待其完成");
    app.spawn_task([&app, responder = call.responder] {
        // The destructor resets the flag on every return path of the task, rejections included.
        struct Release {
            ~Release() { g_installing = false; }
        } release;
        auto updater = qm::Updater::build(app);
        if (!updater) return responder.reject(updater.error().message);
        auto update = updater->check();
        if (!update) return responder.reject(update.error().message);
        if (!*update) return responder.reject("没有可用的更新");
        qm::log::info(kTarget, "正在安装更新 v{} ...", (*update)->version);
        auto installed = updater->download_and_install(
            **update, [](std::size_t, std::optional<std::uint64_t>) {},
            [] { qm::log::info(kTarget, "更新安装完成，准备重启"); });
        if (!installed) return responder.reject(installed.error().message);
    });
}

// ---- table ----------------------------------------------------------------------------------

using Body = Result<json> (*)(qm::App&, qm::Invocation&);

const std::map<std::string_view, Body, std::less<>>& table() {
    static const std::map<std::string_view, Body, std::less<>> t{
        {"get_dnd", [](qm::App& app, qm::Invocation&) { return get_dnd(app); }},
        {"set_dnd",
         [](qm::App& app, qm::Invocation& call) {
             // Each argument-taking entry builds an Args over the call and decodes inside the
             // body, so Args::Error thrown here reaches dispatch_command's catch.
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
        {"speak_text",
         [](qm::App& app, qm::Invocation& call) {
             return speak_text(app, Args(call).required<std::string>("text"));
         }},
        {"play_voice_announcement",
         [](qm::App& app, qm::Invocation& call) {
             return play_voice_announcement(app,
                                            Args(call).required<std::string>("notificationType"));
         }},
        {"set_tray_badge",
         [](qm::App& app, qm::Invocation& call) {
             // count must fit u32; a negative count, or one above 4294967295, is a value error.
             return set_tray_badge(app, Args(call).required<std::uint32_t>("count"));
         }},
        {"request_user_attention",
         [](qm::App& app, qm::Invocation& call) {
             // An absent or null kind becomes nullopt. A present non-string kind is still a type
             // error.
             return request_user_attention(app, Args(call).optional<std::string>("kind"));
         }},
    };
    return t;
}

// Commands that settle their responder themselves, possibly later.
using DeferredBody = void (*)(qm::App&, qm::Invocation&);

// These bodies return void and settle the responder themselves, immediately or later from a
// callback or task.
const std::map<std::string_view, DeferredBody, std::less<>>& deferred_table() {
    static const std::map<std::string_view, DeferredBody, std::less<>> t{
        {"show_notification", show_notification},
        {"check_update", check_update},
        {"install_update", install_update},
    };
    return t;
}

}  // namespace

template <class T>
T Args::required(const char* key) const {
    auto it = call_.args.find(key);
    // For example, speak_text without text gives "invalid args `text` for command `speak_text`:
    // command speak_text missing required key text".
    if (it == call_.args.end())
        throw Error{std::string("invalid args `") + key + "` for command `" + call_.command +
                    "`: command " + call_.command + " missing required key " + key};
    return decode<T>(call_, key, *it);
}

template <class T>
std::optional<T> Args::optional(const char* key) const {
    auto it = call_.args.find(key);
    // Only optional treats null as absent. A required key holding null reaches decode and gets
    // "invalid type: null".
    if (it == call_.args.end() || it->is_null()) return std::nullopt;
    return decode<T>(call_, key, *it);
}

// Explicit instantiations: since the templates are defined in this file, these five are the only
// forms other files can call.
template bool Args::required<bool>(const char*) const;
template std::string Args::required<std::string>(const char*) const;
template std::uint32_t Args::required<std::uint32_t>(const char*) const;
template std::vector<std::string> Args::required<std::vector<std::string>>(const char*) const;
template std::optional<std::string> Args::optional<std::string>(const char*) const;

bool dispatch_command(qm::App& app, qm::Invocation& call) {
    // Deferred names are checked first. The catch covers only the body's synchronous part;
    // failures in later callbacks are settled by those callbacks.
    if (auto d = deferred_table().find(call.command); d != deferred_table().end()) {
        try {
            d->second(app, call);
        } catch (const Args::Error& e) {
            call.responder.reject(e.text);
        }
        return true;
    }
    const auto& t = table();
    auto it = t.find(call.command);
    // false means the name is not a host command, and nothing has been sent on the responder.
    if (it == t.end()) return false;
    Result<json> result;
    try {
        result = it->second(app, call);
    } catch (const Args::Error& e) {
        call.responder.reject(e.text);
        return true;
    }
    // Each handled call gets exactly one resolve or reject here.
    if (result)
        call.responder.resolve(std::move(*result));
    else
        call.responder.reject(result.error().message);
    return true;
}

// ---- voice announcement steps ---------------------------------------------------------------

namespace {

// Decodes one UTF-8 code point at `i` (advancing it); malformed bytes count as one U+FFFD.
char32_t next_code_point(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives
    // 3, 11110xxx gives 4. A stray continuation byte or a lead of 0xF8 or above gives 0.
    const int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // An invalid lead, or a sequence cut off by the end of the text, yields U+FFFD and consumes
    // one byte.
    if (n == 0 || i + n > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Masks off the length bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For example, E4 B8 AD
    // gives 0x4, then 0x138, then 0x4E2D.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        // On a bad continuation byte only the lead is consumed, so the following bytes are decoded
        // again on the next call.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = cp << 6 | (cc & 0x3F);
    }
    i += n;
    return cp;
}

bool is_white_space(char32_t c) {
    // U+FFFD is not in this set, so text containing malformed bytes is never blank.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank(std::string_view text) {
    // Empty text is blank because the loop never runs.
    for (size_t i = 0; i < text.size();)
        if (!is_white_space(next_code_point(text, i))) return false;
    return true;
}

std::string speech_preview(std::string_view text) {
    size_t i = 0;
    // Counts code points, with each malformed byte counting as one. The cut is at a byte offset
    // after whole sequences, so 25 three-byte characters give a 60-byte preview.
    for (int n = 0; n < 20 && i < text.size(); ++n) next_code_point(text, i);
    return std::string(text.substr(0, i));
}

std::optional<std::string_view> voice_file_for_type(std::string_view type) {
    static constexpr std::pair<std::string_view, std::string_view> clips[] = {
        {"chat", "assets/voices/chat_voice.mp3"},
        {"consignment", "assets/voices/order_voice_3.mp3"},
        {"service_order", "assets/voices/order_voice_2.mp3"},
        {"proxy_purchase", "assets/voices/order_voice_1.mp3"},
    };
    // Linear search over the four entries, by exact match.
    for (const auto& [name, path] : clips)
        if (name == type) return path;
    return std::nullopt;
}

VoiceSearchDirs voice_search_dirs() {
    VoiceSearchDirs dirs;
    // If the executable path is unknown, both folders derived from it stay none.
    if (auto exe = executable_path_text()) {
        const auto dir = std::filesystem::path(*exe).parent_path();
        // The resource directory of a desktop build is the executable's directory.
        dirs.resource_dir = dir;
        dirs.exe_dir = dir;
    }
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    // If the working folder cannot be read, it stays none.
    if (!ec) dirs.current_dir = cwd;
    return dirs;
}

std::optional<std::filesystem::path> find_voice_file(std::string_view relative,
                                                     const VoiceSearchDirs& dirs) {
    const std::filesystem::path rel(relative);
    std::vector<std::filesystem::path> candidates;
    // Candidates in order: resource_dir/relative, exe_dir/assets/voices/filename,
    // current_dir/relative. For a relative path like assets/voices/chat_voice.mp3 with
    // resource_dir equal to exe_dir, the first two are the same path.
    if (dirs.resource_dir) candidates.push_back(*dirs.resource_dir / rel);
    if (dirs.exe_dir) candidates.push_back(*dirs.exe_dir / "assets/voices" / rel.filename());
    if (dirs.current_dir) candidates.push_back(*dirs.current_dir / rel);
    for (const auto& c : candidates) {
        struct stat st;
        // Any successful stat counts; the file's type is not checked.
        if (::stat(c.c_str(), &st) == 0) return c;
    }
    return std::nullopt;
}

std::optional<std::string> play_voice_file(const std::filesystem::path& path,
                                           qm::platform::AudioOutput& output) {
    // One default format serves both the stream and the decoder, so the decoded samples match what
    // the stream expects.
    const qm::platform::PcmFormat format;
    auto stream = output.open_default_stream(format);
    if (!stream) return "获取音频输出失败: " + stream.error().message;
    auto player = (*stream)->create_player(1.0, 1.0);
    if (!player) return "创建音频播放器失败: " + player.error().message;

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // open() can succeed on a directory, so that case is turned into EISDIR. errno is captured
    // before close can change it.
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : errno;
        if (fd >= 0) ::close(fd);
        return "打开语音文件失败: " + qm::os_error_text(err);
    }
    std::vector<std::uint8_t> data;
    std::uint8_t buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Reads interrupted by a signal are retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            // Read errors are reported under the decoding step's text.
            return "解码 mp3 失败: " + qm::os_error_text(err);
        }
        if (n == 0) break;
        // The whole file is read into memory before it is decoded.
        data.insert(data.end(), buf, buf + n);
    }
    ::close(fd);
    auto pcm = qm::platform::decode_clip(data, format);
    if (!pcm) return "解码 mp3 失败: " + pcm.error().message;
    // A failure while playing is the sound system's and is not one of the four steps.
    (void)(*player)->play_to_end(*pcm);
    return std::nullopt;
}

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    // Synchronous names come first, then deferred ones, each in the map's key order.
    for (const auto& [name, body] : table()) names.push_back(name);
    for (const auto& [name, body] : deferred_table()) names.push_back(name);
    return names;
}

}  // namespace quenmar
