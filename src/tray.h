#pragma once
// The tray icon of the main window. GUI thread only.

#include "framework/app.h"

namespace quenmar {

// Creates the tray icon with the default window icon. A desktop without a tray host is not an
// error: the icon appears when one starts.
qm::Status create_tray(qm::App& app);

}  // namespace quenmar
