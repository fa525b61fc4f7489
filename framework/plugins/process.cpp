#include "framework/plugins/process.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdint>

#include "base/start_environment.h"
#include "framework/app.h"
#include "framework/args.h"

namespace qm {

bool ProcessPlugin::handle(App& app, std::string_view command, Invocation& call) {
    if (command == "exit") {
        const Args args(std::string(command), call.args);
        app.exit(args.optional<std::int32_t>("code").value_or(0));
        call.responder.resolve();
        return true;
    }
    if (command == "restart") {
        QStringList args = QCoreApplication::arguments();
        args.removeFirst();
        // The new instance composes its own engine settings from what this one was given.
        QStringList environment;
        for (char* const* e = start_environment(); *e; ++e)
            environment << QString::fromLocal8Bit(*e);
        QProcess restarted;
        restarted.setProgram(QCoreApplication::applicationFilePath());
        restarted.setArguments(args);
        restarted.setEnvironment(environment);
        if (!restarted.startDetached()) {
            call.responder.reject("failed to restart the application");
            return true;
        }
        app.exit(0);
        call.responder.resolve();
        return true;
    }
    return false;
}

}  // namespace qm
