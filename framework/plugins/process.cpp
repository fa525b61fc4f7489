#include "framework/plugins/process.h"

#include <QCoreApplication>
#include <QProcess>

#include <limits>

#include "framework/app.h"

namespace qm {

bool ProcessPlugin::handle(App& app, std::string_view command, Invocation& call) {
    if (command == "exit") {
        int code = 0;
        if (auto it = call.args.find("code"); it != call.args.end() && !it->is_null()) {
            if (!it->is_number_integer() || it->get<std::int64_t>() < std::numeric_limits<int>::min() ||
                it->get<std::int64_t>() > std::numeric_limits<int>::max()) {
                call.responder.reject("invalid args `code` for command `exit`: expected i32");
                return true;
            }
            code = it->get<int>();
        }
        app.exit(code);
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
