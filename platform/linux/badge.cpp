// The badge through the launcher-entry signal that Linux docks listen for.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QVariantMap>

#include "platform/badge.h"

namespace qm::platform {
namespace {

// "/com/example/app" for "com.example.app"; characters an object path cannot hold become '_'.
QString object_path_for(std::string_view identifier) {
    QString path = QStringLiteral("/");
    for (const char c : identifier) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        path += c == '.' ? QChar(u'/') : plain ? QChar::fromLatin1(c) : QChar(u'_');
    }
    return path;
}

}  // namespace

Status set_badge_count(std::string_view identifier, std::uint32_t count) {
    const QString id =
        QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
    QDBusMessage signal = QDBusMessage::createSignal(
        object_path_for(identifier), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    QVariantMap props;
    props.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count));
    // A dock shows a badge while count-visible holds; 0 is a count with nothing to show.
    props.insert(QStringLiteral("count-visible"), count > 0);
    signal << QStringLiteral("application://%1.desktop").arg(id) << props;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail("会话总线不可用: " + bus.lastError().message().toStdString());
    if (!bus.send(signal))
        return fail("角标信号发送失败: " + bus.lastError().message().toStdString());
    return {};
}

}  // namespace qm::platform
