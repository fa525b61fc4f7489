// One program per user, display and data folder through a name on the session bus, in the way
// desktop applications commonly do it: the holder exports org.freedesktop.Application and a
// later start calls its Activate method with the start's activation token or startup id. A newly
// installed version adds a key of our own to the same call, and the holder ends instead.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/single_instance.h"

namespace qm::platform {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");
constexpr int kActivateTimeoutMs = 5000;
// Our own platform_data key, beside the standard ones: the holder is to end, not show its window.
const QString kReplaceKey = QStringLiteral("quenmar-replace");
constexpr std::chrono::milliseconds kReplacePoll{100};

// "/com/example/app" for "com.example.app", the object path the interface's users expect.
QString object_path_for(std::string_view identifier) {
    QString path = QStringLiteral("/");
    for (const char c : identifier) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        path += c == '.' ? QChar(u'/') : plain ? QChar::fromLatin1(c) : QChar(u'_');
    }
    return path;
}

std::string text_of(const QVariantMap& data, const char* key) {
    return data.value(QString::fromLatin1(key)).toString().toStdString();
}

class ApplicationObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationObject(std::function<void(const Activation&)> activated, QObject* parent)
        : QObject(parent), activated_(std::move(activated)) {}

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platform_data) {
        if (activated_)
            activated_({text_of(platform_data, "activation-token"),
                        text_of(platform_data, "desktop-startup-id"),
                        platform_data.value(kReplaceKey).toBool()});
    }

private:
    std::function<void(const Activation&)> activated_;
};

QVariantMap platform_data_of(const Activation& start) {
    QVariantMap data;
    if (!start.activation_token.empty())
        data.insert(QStringLiteral("activation-token"),
                    QString::fromStdString(start.activation_token));
    if (!start.startup_id.empty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromStdString(start.startup_id));
    if (start.replace) data.insert(kReplaceKey, true);
    return data;
}

QDBusReply<QDBusConnectionInterface::RegisterServiceReply> register_name(QDBusConnection& bus,
                                                                         const QString& name) {
    return bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
}

// After the holder was asked to end: the name is ours once its process has gone, which takes
// as long as its quit does (the store saved, the web engine closed).
InstanceClaim take_over(QDBusConnection& bus, const QString& name) {
    const auto deadline = std::chrono::steady_clock::now() + kReplaceWait;
    for (;;) {
        const auto claimed = register_name(bus, name);
        if (!claimed.isValid())
            return {InstanceRole::Alone, claimed.error().message().toStdString()};
        if (claimed.value() == QDBusConnectionInterface::ServiceRegistered)
            return {InstanceRole::First, {}};
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kReplacePoll);
    }
    return {InstanceRole::NotReplaced, name.toStdString() + " still has an owner"};
}

}  // namespace

InstanceClaim claim_instance(std::string_view identifier, const std::filesystem::path& data_dir,
                             const Activation& own_start,
                             std::function<void(const Activation&)> activated) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return {InstanceRole::Alone, bus.lastError().message().toStdString()};

    const QString name = QString::fromStdString(
        instance_bus_name(identifier,
                          display_key(qEnvironmentVariable("WAYLAND_DISPLAY").toStdString(),
                                      qEnvironmentVariable("DISPLAY").toStdString()),
                          data_dir));
    const QString path = object_path_for(identifier);
    // The object is there before the name, so a start that sees the name finds it.
    auto* object = new ApplicationObject(std::move(activated), bus.interface());
    if (!bus.registerObject(path, object, QDBusConnection::ExportScriptableSlots)) {
        delete object;
        return {InstanceRole::Alone, "object path " + path.toStdString() + " is taken"};
    }

    auto withdraw = [&bus, &path, object] {
        bus.unregisterObject(path);
        delete object;
    };
    // A holder that has just ended may still own the name when its Activate is called (the call
    // then finds no one, or no one answers it): one more try then finds the name free.
    std::string last_error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto claimed = register_name(bus, name);
        if (!claimed.isValid()) {
            withdraw();
            return {InstanceRole::Alone, claimed.error().message().toStdString()};
        }
        if (claimed.value() == QDBusConnectionInterface::ServiceRegistered)
            return {InstanceRole::First, {}};

        QDBusMessage call =
            QDBusMessage::createMethodCall(name, path, kInterface, QStringLiteral("Activate"));
        call << platform_data_of(own_start);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kActivateTimeoutMs);
        const bool answered = reply.type() == QDBusMessage::ReplyMessage;
        if (answered && !own_start.replace) {
            withdraw();
            return {InstanceRole::HandedOver, {}};
        }
        if (!answered) {
            last_error = reply.errorMessage().toStdString();
            const QString error = reply.errorName();
            if (error != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") &&
                error != QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") &&
                error != QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
                break;
        }
        // A holder that is ending, has ended or hangs gets the same bounded wait: the new
        // version never runs beside an old one that was asked to end.
        if (own_start.replace) {
            InstanceClaim taken = take_over(bus, name);
            if (taken.role != InstanceRole::First) withdraw();
            return taken;
        }
    }
    withdraw();
    return {InstanceRole::Alone, last_error};
}

}  // namespace qm::platform

#include "single_instance.moc"
