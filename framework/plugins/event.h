#pragma once
// The "event" facility: a page's listeners (listen, unlisten), its events (emit, emit_to, which
// reach every listener of every window alike) and the delivery of every event to the pages.
// App::emit delivers through the one registered; without it no page can listen, so an event
// reaches nobody. GUI thread only.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "framework/plugin.h"

namespace qm {

namespace detail {
class EventHub;
}

class EventPlugin : public Plugin {
public:
    EventPlugin();
    ~EventPlugin() override;
    EventPlugin(const EventPlugin&) = delete;
    EventPlugin& operator=(const EventPlugin&) = delete;

    std::string_view name() const override { return "event"; }
    bool handle(App& app, std::string_view command, Invocation& call) override;

    // Hands `payload` to every listener of `event` whose window is still open.
    void deliver(const App& app, const std::string& event, const nlohmann::json& payload) const;

    // Window `label` has loaded a new document: the listeners of the one before go.
    void forget_window(const std::string& label);

private:
    std::unique_ptr<detail::EventHub> hub_;
};

}  // namespace qm
