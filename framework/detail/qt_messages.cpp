#include "framework/detail/qt_messages.h"

#include <QString>
#include <QtGlobal>

#include <string>

#include "base/log.h"
#include "framework/panic.h"

namespace qm::detail {
namespace {

// Said at every start once the scene graph draws in software without OpenGL: expected, so
// they are no warnings.
bool expected_without_opengl(const QString& msg) {
    return msg.startsWith(
               QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
           msg.startsWith(QLatin1String("No suitable graphics backend found"));
}

void qt_message(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    const std::string text = msg.toStdString();
    if (type == QtWarningMsg && expected_without_opengl(msg)) type = QtDebugMsg;
    switch (type) {
        case QtFatalMsg: panic(text);
        case QtCriticalMsg: log::error("qt", "{}", text); break;
        case QtWarningMsg: log::warn("qt", "{}", text); break;
        case QtInfoMsg: log::info("qt", "{}", text); break;
        case QtDebugMsg: log::debug("qt", "{}", text); break;
    }
}

}  // namespace

void route_qt_messages() { qInstallMessageHandler(qt_message); }

}  // namespace qm::detail
