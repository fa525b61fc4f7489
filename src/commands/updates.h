#pragma once
// check_update and install_update: each hands its work to an update thread and returns; the
// thread answers when it ends. At most one check and one install run at a time: a check that
// arrives during another shares its answer, an install during another is refused.

#include "src/commands/shared.h"

namespace quenmar {

void check_update(qm::App& app, qm::Invocation& call);
void install_update(qm::App& app, qm::Invocation& call);

// Who installs a newer version: "package" when the package manager installed this program (its
// update comes from there, and install_update refuses), "installer" otherwise. Asked of the
// package manager once, on the first call; main thread.
Answer get_update_channel();

}  // namespace quenmar
