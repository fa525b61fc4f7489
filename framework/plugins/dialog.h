#pragma once
// The "dialog" facility: the save dialog the host's commands ask for a file name with. Commands
// of the web view it does not implement are answered by the framework with a clear "not
// supported" rejection. GUI thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/plugin.h"

namespace qm {

struct SaveDialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dots
};

struct SaveDialogRequest {
    std::string title;
    std::string file_name;  // the initial file name
    std::vector<SaveDialogFilter> filters;
};

// Runs once with the chosen path's text, or none when the user cancelled.
using SaveDialogCallback = std::function<void(std::optional<std::string> path)>;
// Shows the dialog and calls `done` once when it closes; drops `done` uncalled when no dialog
// can be shown.
using SaveDialogBackend = std::function<void(SaveDialogRequest request, SaveDialogCallback done)>;

class DialogPlugin : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }

    // An application-modal save dialog: no other window takes input while it is open. It
    // starts in the working folder every time. `done` runs on the GUI thread after it closes.
    void save(SaveDialogRequest request, SaveDialogCallback done);

    // Replaces the dialog, for tests that answer without one.
    void set_save_backend(SaveDialogBackend backend) { backend_ = std::move(backend); }

private:
    SaveDialogBackend backend_;
};

// The Qt save dialog behind DialogPlugin::save. Needs a QApplication; without one `done` is
// dropped uncalled.
void show_qt_save_dialog(const SaveDialogRequest& request, SaveDialogCallback done);

}  // namespace qm
