#pragma once
// The do-not-disturb flag and the settings store's keys: the session token and the station id.
// Main thread.

#include <string>

#include "src/commands/shared.h"

namespace quenmar {

Answer get_dnd(qm::App& app);
Answer set_dnd(qm::App& app, bool enabled);
Answer get_token(qm::App& app);
Answer set_token(qm::App& app, const std::string& token);
Answer clear_cache(qm::App& app);
Answer get_station_id(qm::App& app);

}  // namespace quenmar
