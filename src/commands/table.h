#pragma once
// The host's own commands: the table from command name to body. Main thread.

#include <string_view>
#include <vector>

#include "framework/app.h"

namespace quenmar {

// Hands a call of one of the host's commands to its body; false when the name is not one of
// them (exact, case-sensitive match). A refused argument throws qm::ArgsError before the body
// does anything; the command path turns it into the call's rejection.
bool dispatch_command(qm::App& app, qm::Invocation& call);

// Names of all commands the table holds.
std::vector<std::string_view> command_names();

}  // namespace quenmar
