#pragma once
// What the command bodies share: their log target, the do-not-disturb read and side threads.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "framework/app.h"

namespace quenmar {

inline constexpr std::string_view kCommandsTarget = "quenmar::commands";

// The answer of a body that answers before it returns: a value resolves, an error rejects.
using Answer = qm::Result<nlohmann::json>;

// Settles a call with `answer`: its value resolves it, its error's text rejects it. Any thread.
void settle(const qm::Responder& responder, Answer answer);

// The do-not-disturb flag, or the poisoned-lock text.
qm::Result<bool> read_dnd(qm::App& app);

// Sets the do-not-disturb flag to `enabled`, or flips it when none, and returns the value it
// holds now; the poisoned-lock text otherwise. What the command and the tray's item share.
qm::Result<bool> write_dnd(qm::App& app, std::optional<bool> enabled);

// Starts side work on a detached thread of its own; work that cannot get a thread is given up
// with a warning (the command still answers).
void spawn_side_thread(std::function<void()> body);

}  // namespace quenmar
