#pragma once
// A framework facility reachable as "plugin:NAME|CMD". Plugins are initialised in their
// registration order on the main thread when the application is built.

#include <string_view>

#include "base/result.h"
#include "framework/invocation.h"

namespace qm {

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // Called once, main thread, before any window exists.
    virtual Status init(App&) { return {}; }
    // Main thread. Return false when `command` is not one this plugin implements; the caller
    // then rejects the call. When true, the plugin settles `call` (now or later).
    virtual bool handle(App&, std::string_view command, Invocation& call) {
        (void)command;
        (void)call;
        return false;
    }
    // Main thread, once, after the event loop ended and before the process exits.
    virtual void shutdown(App&) {}
};

}  // namespace qm
