#pragma once
// The commands that reach outside the window: the two save dialogs, printing (refused), opening
// a URL and the desktop's notification settings. Main thread; the save commands answer once
// their dialog has, `open_url` once the handler has had a moment to fail.

#include <optional>
#include <string>
#include <vector>

#include "framework/plugins/dialog.h"
#include "src/commands/shared.h"

namespace quenmar {

void save_html(qm::App& app, qm::Invocation& call);
void save_file_dialog(qm::App& app, qm::Invocation& call);
Answer print_html(const std::string& html);
void open_url(qm::App& app, qm::Invocation& call);
Answer open_notification_settings();

// "name:ext" entries as dialog filters: split at the first colon, everything after it one
// extension; an entry without a colon is left out.
std::vector<qm::SaveDialogFilter> parse_dialog_filters(const std::vector<std::string>& entries);

}  // namespace quenmar
