#include "framework/plugins/process.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdint>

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
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), args)) {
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
