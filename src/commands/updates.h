#pragma once
// check_update and install_update: each hands its work to an update thread and returns; the
// thread answers when it ends. At most one check and one install run at a time: a check that
// arrives during another shares its answer, an install during another is refused.

#include <functional>
#include <optional>

#include "framework/plugins/updater.h"
#include "src/commands/shared.h"

namespace quenmar {

// What one manifest fetch found: the update, none when the running version is the newest, or
// the failure.
using UpdateCheck = qm::Result<std::optional<qm::Update>>;

// Any thread. Joins the check that is running or starts one on an update thread; `done` runs
// once with its result on that thread (here, with the failure, when no thread could start).
// The check_update command and the tray's item both ask through it.
void check_for_update(qm::App& app, std::function<void(const UpdateCheck&)> done);

void check_update(qm::App& app, qm::Invocation& call);
void install_update(qm::App& app, qm::Invocation& call);

// Who installs a newer version: "package" when the package manager installed this program (its
// update comes from there, and install_update refuses), "installer" otherwise. Asked of the
// package manager once, on the first call; main thread.
Answer get_update_channel();

}  // namespace quenmar
