#pragma once
// The "process" facility: exit {code?} ends the event loop with that code (0 when absent);
// restart starts the executable anew with the same arguments and then ends this process with 0.
// GUI thread only.

#include "framework/plugin.h"

namespace qm {

class ProcessPlugin : public Plugin {
public:
    std::string_view name() const override { return "process"; }
    bool handle(App& app, std::string_view command, Invocation& call) override;
};

}  // namespace qm
