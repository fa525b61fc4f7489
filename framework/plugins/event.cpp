/*
 * Keeps the pages' listeners in an EventHub by window label and event name. listen and unlisten
 * change that hub, while emit and emit_to go through App::emit. deliver then hands each event to
 * the window of every listener the hub lists for it.
 */
#include "framework/plugins/event.h"

#include <cstdint>

#include "framework/app.h"
#include "framework/args.h"
#include "framework/detail/events.h"
#include "framework/detail/webview.h"

namespace qm {

EventPlugin::EventPlugin() : hub_(std::make_unique<detail::EventHub>()) {}
EventPlugin::~EventPlugin() = default;

bool EventPlugin::handle(App& app, std::string_view command, Invocation& call) {
    const Args args(std::string(command), call.args);
    if (command == "listen") {
        auto event = args.get<std::string>("event");
        auto handler = args.get<std::int64_t>("handler");
        if (!event || !handler) args.reject("expected `event` (string) and `handler` (integer)");
        // The listener is filed under the calling window, so forget_window can drop it when that
        // window loads a new document; the call resolves with what the hub returns.
        call.responder.resolve(hub_->listen(call.window, *event, *handler));
        return true;
    }
    if (command == "unlisten") {
        auto event = args.get<std::string>("event");
        auto id = args.get<std::uint64_t>("eventId");
        if (!event || !id) args.reject("expected `event` (string) and `eventId` (integer)");
        hub_->unlisten(call.window, *event, *id);
        call.responder.resolve();
        return true;
    }
    if (command == "emit" || command == "emit_to") {
        auto event = args.get<std::string>("event");
        if (!event) args.reject("expected `event` (string)");
        // emit_to is handled like emit: only `event` and `payload` are read, and an absent payload
        // goes out as JSON null.
        app.emit(*event, args.get<nlohmann::json>("payload").value_or(nullptr));
        call.responder.resolve();
        return true;
    }
    return false;
}

void EventPlugin::deliver(const App& app, const std::string& event,
                          const nlohmann::json& payload) const {
    for (const auto& l : hub_->listeners_of(event)) {
        // A listener whose window label no longer finds an open window is skipped, not removed.
        if (Window* w = app.window(l.window))
            detail::deliver_event(
                *w, {{"event", event}, {"id", l.id}, {"handler", l.handler}, {"payload", payload}});
    }
}

void EventPlugin::forget_window(const std::string& label) { hub_->clear_window(label); }

}  // namespace qm
