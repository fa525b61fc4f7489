#pragma once
// The do-not-disturb flag and the settings store's keys: the session token and the station id.
// Main thread. The store's commands answer later: their work (the token key may wait for the
// Secret Service) runs off the GUI thread, one call after another in the order they came.

#include <string>

#include "framework/invocation.h"
#include "src/commands/shared.h"

namespace quenmar {

Answer get_dnd(qm::App& app);
Answer set_dnd(qm::App& app, bool enabled);
void get_token(qm::App& app, qm::Invocation& call);
void set_token(qm::App& app, qm::Invocation& call);
void clear_cache(qm::App& app, qm::Invocation& call);
void get_station_id(qm::App& app, qm::Invocation& call);

// At the start: when a protected token is stored, its key is looked up now on the store's
// thread (the Secret Service takes some 20 ms to answer), so the page's first get_token, queued
// behind it, does not wait for that.
void prepare_token_read(qm::App& app);

}  // namespace quenmar
