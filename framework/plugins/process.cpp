#include "framework/plugins/process.h"

#include <QCoreApplication>

#include <cstdint>
#include <string>
#include <vector>

#include "base/child.h"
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
        // The new instance gets this one's arguments and the environment it was started with
        // (it composes its own engine settings from that), and none of its descriptors: the
        // engine's sockets and the store's files would otherwise live on in it.
        std::vector<std::string> argv;
        for (const QString& arg : QCoreApplication::arguments())
            argv.push_back(arg.toLocal8Bit().toStdString());
        if (argv.empty()) argv.emplace_back();
        argv.front() = QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();
        if (!start_child(argv)) {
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
