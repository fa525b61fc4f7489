/*
 * Keeps a flat list of listener records, each holding an id, an event, a window and a handler.
 * listen hands out ids, unlisten removes one record matching all three keys, clear_window drops
 * every record of a window, and listeners_of returns copies for one event.
 */
#pragma once
// Listener registrations of "plugin:event|listen". GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qm::detail {

class EventHub {
public:
    struct Listener {
        std::uint64_t id;
        std::string event;
        std::string window;
        std::int64_t handler;
    };

    std::uint64_t listen(std::string window, std::string event, std::int64_t handler) {
        // Pre-increment from 0 makes the first id 1, and ids are never reused.
        const std::uint64_t id = ++next_id_;
        listeners_.push_back({id, std::move(event), std::move(window), handler});
        return id;
    }
    bool unlisten(const std::string& window, const std::string& event, std::uint64_t id) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            // The id alone is not enough: the window and event must match too.
            if (it->id == id && it->event == event && it->window == window) {
                listeners_.erase(it);
                return true;
            }
        }
        return false;
    }
    // A page that reloads loses its callbacks, so its registrations go with it.
    void clear_window(const std::string& window) {
        std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
    }
    // The records are copies, so callers may iterate while registrations change.
    std::vector<Listener> listeners_of(const std::string& event) const {
        std::vector<Listener> out;
        for (const auto& l : listeners_)
            if (l.event == event) out.push_back(l);
        return out;
    }

private:
    std::vector<Listener> listeners_;
    std::uint64_t next_id_ = 0;
};

}  // namespace qm::detail
