/*
 * Answers the autostart commands by handing the application's identifier to the platform's
 * start-at-login functions, and turns each result into a resolve or a reject of the call.
 */
#include "framework/plugins/autostart.h"

#include <QCoreApplication>

#include "base/install_layout.h"
#include "framework/app.h"
#include "platform/autostart.h"

namespace qm {
namespace {

// Resolves with no value on success; on failure rejects with the error's message.
void settle(Invocation& call, const Status& done) {
    if (done)
        call.responder.resolve();
    else
        call.responder.reject(done.error().message);
}

}  // namespace

bool AutostartPlugin::handle(App& app, std::string_view command, Invocation& call) {
    const std::string& identifier = app.context().identifier;
    if (command == "is_enabled") {
        auto enabled = platform::autostart_enabled(identifier);
        if (enabled)
            call.responder.resolve(*enabled);
        else
            call.responder.reject(enabled.error().message);
        return true;
    }
    if (command == "enable") {
        // An installed program starts at login through its launcher, so that the entry still
        // names the current version after an update.
        const std::string exe =
            install_layout(QCoreApplication::applicationFilePath().toStdString()).launcher.string();
        // The entry is made under the identifier, with the product name and the launcher path.
        settle(call, platform::enable_autostart(identifier, app.context().product_name, exe));
        return true;
    }
    if (command == "disable") {
        settle(call, platform::disable_autostart(identifier));
        return true;
    }
    // Any other command is left to the caller, which rejects it.
    return false;
}

}  // namespace qm
