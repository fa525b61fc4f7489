// Toasts through the freedesktop Notifications service on the session bus. A click on the body
// is the "default" action (ActionInvoked); every other close is NotificationClosed. The server's
// capabilities are asked once per server before the first toast, to know whether it renders
// markup in the body.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QObject>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <map>

#include "platform/linux/desktop_entry.h"
#include "platform/toast.h"

namespace qm::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString escape_markup(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

class FreedesktopToasts : public QObject, public ToastService {
    Q_OBJECT
public:
    FreedesktopToasts() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(on_action_invoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(on_closed(uint, uint)));
        auto* watcher =
            new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString&, const QString& old_owner, const QString&) {
                             if (!old_owner.isEmpty()) server_gone();
                         });
    }

    void show(Toast toast, Shown shown) override {
        waiting_.push_back({std::move(toast), std::move(shown)});
        if (caps_ == Caps::Unknown) {
            ask_capabilities();
        } else if (caps_ != Caps::Asking) {
            // Never inside show(): the caller expects the answer later.
            QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
        }
    }

private Q_SLOTS:
    void on_action_invoked(uint id, const QString&) { answer(id, ToastResponse::Activated); }
    void on_closed(uint id, uint) { answer(id, ToastResponse::Dismissed); }

private:
    enum class Caps { Unknown, Asking, Plain, Markup };
    struct Pending {
        Toast toast;
        Shown shown;
    };

    void ask_capabilities() {
        caps_ = Caps::Asking;
        QDBusMessage msg =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
        auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(msg), this);
        QObject::connect(
            w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                QDBusPendingReply<QStringList> reply = *call;
                // Without an answer, ask again before the next toast.
                caps_ = reply.isError()                                         ? Caps::Unknown
                        : reply.value().contains(QStringLiteral("body-markup")) ? Caps::Markup
                                                                                : Caps::Plain;
                flush();
            });
    }

    void flush() {
        while (!waiting_.empty()) {
            Pending p = std::move(waiting_.front());
            waiting_.pop_front();
            notify(std::move(p));
        }
    }

    void notify(Pending p) {
        const QString body = QString::fromStdString(p.toast.body);
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));
        hints.insert(QStringLiteral("suppress-sound"), true);
        QString app_name;
        if (p.toast.sender) {
            app_name = QString::fromStdString(*p.toast.sender);
            hints.insert(QStringLiteral("desktop-entry"), app_name);
        } else {
            app_name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        }
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        msg << app_name << uint(0) << QString() << QString::fromStdString(p.toast.title)
            << (caps_ == Caps::Markup ? escape_markup(body) : body)
            << QStringList{QStringLiteral("default"), QString()} << hints << int(-1);
        auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(msg), this);
        QObject::connect(w, &QDBusPendingCallWatcher::finished, this,
                         [this, shown = std::move(p.shown)](QDBusPendingCallWatcher* call) {
                             call->deleteLater();
                             QDBusPendingReply<uint> reply = *call;
                             if (reply.isError()) {
                                 shown(fail(reply.error().message().toStdString()));
                                 return;
                             }
                             auto channel = std::make_shared<ToastChannel>();
                             open_[reply.value()] = channel;
                             shown(channel);
                         });
    }

    // The first signal for a toast is its answer; later ones (a close after the click) find
    // nothing any more.
    void answer(uint id, ToastResponse response) {
        auto it = open_.find(id);
        if (it == open_.end()) return;
        auto channel = std::move(it->second);
        open_.erase(it);
        channel->send(response);
    }

    // Toasts of a server that left will never be answered.
    void server_gone() {
        for (auto& [id, channel] : open_) channel->close();
        open_.clear();
        if (caps_ != Caps::Asking) caps_ = Caps::Unknown;
    }

    Caps caps_ = Caps::Unknown;
    std::deque<Pending> waiting_;
    std::map<uint, std::shared_ptr<ToastChannel>> open_;
};

class DesktopEntryIdentity : public ProcessIdentity {
public:
    explicit DesktopEntryIdentity(bool entry_installed) : entry_installed_(entry_installed) {}

    std::uint32_t set_app_id(const std::string& app_id, const std::string& display_name,
                             const std::string& exe_path) override {
        if (entry_installed_) {
            if (QCoreApplication::instance())
                QGuiApplication::setDesktopFileName(QString::fromStdString(app_id));
            return 0;
        }
        QString base = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        if (base.isEmpty()) return kEFail;
        DesktopEntry entry;
        entry.set("Type", "Application").set("Name", display_name);
        if (!exe_path.empty()) entry.set_exec({exe_path});
        entry.set("NoDisplay", "true");
        auto written =
            entry.write(std::filesystem::path(base.toStdString()) / (app_id + ".desktop"));
        if (!written) return from_errno(written.error().code);
        if (QCoreApplication::instance())
            QGuiApplication::setDesktopFileName(QString::fromStdString(app_id));
        return 0;
    }

private:
    bool entry_installed_;
    static constexpr std::uint32_t kEFail = 0x80004005;
    static constexpr std::uint32_t kEAccessDenied = 0x80070005;
    static std::uint32_t from_errno(int err) {
        return err == EACCES || err == EPERM || err == EROFS ? kEAccessDenied : kEFail;
    }
};

}  // namespace

std::unique_ptr<ToastService> make_toast_service() { return std::make_unique<FreedesktopToasts>(); }

std::unique_ptr<ProcessIdentity> make_process_identity(bool entry_installed) {
    return std::make_unique<DesktopEntryIdentity>(entry_installed);
}

}  // namespace qm::platform

#include "toast.moc"
