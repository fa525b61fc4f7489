#pragma once
// The "window" facility: is_minimized, is_focused and is_visible of the calling page's own
// window. A call from a window the application does not know, or of any other command, is left
// to the framework's "not supported" rejection. GUI thread only.

#include "framework/plugin.h"

namespace qm {

class WindowPlugin : public Plugin {
public:
    std::string_view name() const override { return "window"; }
    bool handle(App& app, std::string_view command, Invocation& call) override;
};

}  // namespace qm
