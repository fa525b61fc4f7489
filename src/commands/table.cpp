/*
 * Maps each command name to its body and hands calls to it. An Immediate body decodes its
 * arguments and returns an Answer, which dispatch_command settles at once; a Deferred body gets
 * the call itself and settles its responder whenever its work ends. The map is built once, on
 * first use, and both dispatch_command and command_names read it. Because it is a std::map,
 * command_names lists the names in sorted order.
 */
#include "src/commands/table.h"

#include <cstdint>
#include <map>
#include <variant>

#include "framework/args.h"
#include "src/commands/files.h"
#include "src/commands/session.h"
#include "src/commands/toasts.h"
#include "src/commands/updates.h"
#include "src/commands/voice.h"
#include "src/commands/window.h"
#include "src/tray.h"

namespace quenmar {
namespace {

using qm::Args;

// Decodes its arguments and answers before it returns.
using Immediate = Answer (*)(qm::App&, const Args&);
// Settles the call itself, possibly later.
using Deferred = void (*)(qm::App&, qm::Invocation&);
using Body = std::variant<Immediate, Deferred>;

const std::map<std::string_view, Body, std::less<>>& table() {
    // A function-local static is built on first call with initialization the language makes
    // thread-safe. The keys are views of string literals, so they stay valid for the whole run.
    // std::less<> lets find compare the call's command against them directly.
    static const std::map<std::string_view, Body, std::less<>> t{
        {"get_dnd", Immediate([](qm::App& app, const Args&) { return get_dnd(app); })},
        {"set_dnd", Immediate([](qm::App& app, const Args& args) {
             // required throws qm::ArgsError on a missing or ill-typed argument, so set_dnd never
             // runs with a guessed value.
             return set_dnd(app, args.required<bool>("enabled"));
         })},
        {"get_token", Deferred(get_token)},
        {"set_token", Deferred(set_token)},
        {"clear_cache", Deferred(clear_cache)},
        {"get_station_id", Deferred(get_station_id)},
        {"get_app_version",
         Immediate([](qm::App& app, const Args&) -> Answer { return app.context().version; })},
        // The workbench was written for the Windows host and branches on this text; it stays.
        {"get_platform", Immediate([](qm::App&, const Args&) -> Answer { return "windows"; })},
        {"show_window", Immediate([](qm::App& app, const Args&) { return show_window(app); })},
        {"hide_window", Immediate([](qm::App& app, const Args&) { return hide_window(app); })},
        {"minimize_to_tray", Immediate([](qm::App& app, const Args&) { return hide_window(app); })},
        {"quit_app", Immediate([](qm::App& app, const Args&) { return quit_app(app); })},
        {"allow_nap", Immediate([](qm::App&, const Args&) -> Answer { return nullptr; })},
        {"prevent_nap", Immediate([](qm::App&, const Args&) -> Answer { return nullptr; })},
        {"show_notification", Deferred(show_notification)},
        {"speak_text", Immediate([](qm::App& app, const Args& args) {
             return speak_text(app, args.required<std::string>("text"));
         })},
        {"play_voice_announcement", Immediate([](qm::App& app, const Args& args) {
             return play_voice_announcement(app, args.required<std::string>("notificationType"));
         })},
        {"set_tray_badge", Immediate([](qm::App& app, const Args& args) {
             return set_tray_badge(app, args.required<std::uint32_t>("count"));
         })},
        {"request_user_attention", Immediate([](qm::App& app, const Args& args) {
             // `kind` is optional: an absent argument reaches request_user_attention as an empty
             // optional rather than a refusal.
             return request_user_attention(app, args.optional<std::string>("kind"));
         })},
        {"check_update", Deferred(check_update)},
        {"install_update", Deferred(install_update)},
        {"get_update_channel",
         Immediate([](qm::App&, const Args&) { return get_update_channel(); })},
        {"save_html", Deferred(save_html)},
        {"save_file_dialog", Deferred(save_file_dialog)},
        {"print_html", Immediate([](qm::App&, const Args& args) {
             return print_html(args.required<std::string>("html"));
         })},
        {"open_url", Deferred(open_url)},
        {"open_notification_settings",
         Immediate([](qm::App&, const Args&) { return open_notification_settings(); })},
    };
    return t;
}

}  // namespace

// An unknown name returns false without touching the responder, so the call stays unanswered for
// whatever handles other commands.
bool dispatch_command(qm::App& app, qm::Invocation& call) {
    const auto& t = table();
    auto it = t.find(call.command);
    if (it == t.end()) return false;
    // A Deferred body returns true as soon as it has taken the call, even if its answer comes
    // later.
    if (const auto* deferred = std::get_if<Deferred>(&it->second)) {
        (*deferred)(app, call);
        return true;
    }
    // Args are decoded inside the Immediate body; if decoding throws, the exception passes out
    // before settle runs.
    settle(call.responder, std::get<Immediate>(it->second)(app, Args(call)));
    return true;
}

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    // Reserving the table's size means the loop below never reallocates.
    names.reserve(table().size());
    for (const auto& [name, body] : table()) names.push_back(name);
    return names;
}

}  // namespace quenmar
