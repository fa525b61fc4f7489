#pragma once
// The "autostart" facility: is_enabled, enable and disable of a start at login (the platform's
// start-at-login entry for the application's identifier). GUI thread only.

#include "framework/plugin.h"

namespace qm {

class AutostartPlugin : public Plugin {
public:
    std::string_view name() const override { return "autostart"; }
    bool handle(App& app, std::string_view command, Invocation& call) override;
};

}  // namespace qm
