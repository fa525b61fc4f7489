/*
 * Holds what the command bodies share: the do-not-disturb flag, read and written under the lock in
 * AppState so a failed lock becomes the caller's error, settling a call from an Answer, and
 * starting detached side threads.
 */
#include "src/commands/shared.h"

#include "base/log.h"
#include "framework/threads.h"
#include "src/app_state.h"

namespace quenmar {

qm::Result<bool> read_dnd(qm::App& app) {
    auto guard = app.state<AppState>().dnd.lock();
    if (!guard) return std::unexpected(guard.error());
    return **guard;
}

// With `enabled` empty, value_or takes the negation, so a flag of true becomes false and false is
// returned.
qm::Result<bool> write_dnd(qm::App& app, std::optional<bool> enabled) {
    auto guard = app.state<AppState>().dnd.lock();
    if (!guard) return std::unexpected(guard.error());
    **guard = enabled.value_or(!**guard);
    return **guard;
}

void settle(const qm::Responder& responder, Answer answer) {
    if (answer)
        responder.resolve(std::move(*answer));
    else
        responder.reject(std::move(answer.error().message));
}

void spawn_side_thread(std::function<void()> body) {
    if (auto started = qm::spawn_thread(std::move(body)); !started)
        qm::log::warn(kCommandsTarget, "failed to spawn thread: {}", started.error().message);
}

}  // namespace quenmar
