#pragma once
// show_notification: the toast, and what its click or dismissal does. Main thread; the answer
// comes later, once the toast is shown.

#include "src/commands/shared.h"

namespace quenmar {

void show_notification(qm::App& app, qm::Invocation& call);

}  // namespace quenmar
