#pragma once
// check_update and install_update: each starts one task on the async runtime and returns; the
// task answers when it ends.

#include "src/commands/shared.h"

namespace quenmar {

void check_update(qm::App& app, qm::Invocation& call);
void install_update(qm::App& app, qm::Invocation& call);

}  // namespace quenmar
