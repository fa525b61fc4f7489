// Toasts through the freedesktop Notifications service on the session bus. A click on the body
// is the "default" action (ActionInvoked); every other close is NotificationClosed. The default
// action has a label: servers that draw it as a button (xfce4-notifyd) invoke it only from one.
// A server that lets the clicked program come forward sends ActivationToken just before
// ActionInvoked; the token goes with the answer. The server's capabilities are asked once per
// server before the first toast, to know whether it renders markup in the body.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QObject>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>

#include "base/files.h"
#include "platform/linux/desktop_entry.h"
#include "platform/toast.h"

// The icon lives in this static library, whose resources must be pulled in by name.
static void init_icon_resources() { Q_INIT_RESOURCE(icons); }

namespace qm::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultActionLabel = QStringLiteral("查看");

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
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                    SLOT(on_activation_token(uint, QString)));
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
    void on_action_invoked(uint id, const QString&) {
        auto token = tokens_.find(id);
        std::string activation_token;
        if (token != tokens_.end()) {
            activation_token = token->second.toStdString();
            tokens_.erase(token);
        }
        answer(id, ToastResponse::Activated, std::move(activation_token));
    }
    void on_closed(uint id, uint) {
        tokens_.erase(id);
        answer(id, ToastResponse::Dismissed);
    }
    void on_activation_token(uint id, const QString& token) {
        if (open_.contains(id)) tokens_[id] = token;
    }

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
        // The product's name heads the toast; the desktop entry gives it the icon and ties it to
        // the program in the server's settings. Both entries, installed or registered, name
        // their icon after the identifier.
        QString app_name = QGuiApplication::applicationDisplayName();
        if (app_name.isEmpty())
            app_name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QString icon;
        if (p.toast.sender) {
            icon = QString::fromStdString(*p.toast.sender);
            hints.insert(QStringLiteral("desktop-entry"), icon);
        }
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        msg << app_name << uint(0) << icon << QString::fromStdString(p.toast.title)
            << (caps_ == Caps::Markup ? escape_markup(body) : body)
            << QStringList{QStringLiteral("default"), kDefaultActionLabel} << hints << int(-1);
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
    void answer(uint id, ToastResponse response, std::string activation_token = {}) {
        auto it = open_.find(id);
        if (it == open_.end()) return;
        auto channel = std::move(it->second);
        open_.erase(it);
        channel->send(response, std::move(activation_token));
    }

    // Toasts of a server that left will never be answered.
    void server_gone() {
        for (auto& [id, channel] : open_) channel->close();
        open_.clear();
        tokens_.clear();
        if (caps_ != Caps::Asking) caps_ = Caps::Unknown;
    }

    Caps caps_ = Caps::Unknown;
    std::deque<Pending> waiting_;
    std::map<uint, std::shared_ptr<ToastChannel>> open_;
    std::map<uint, QString> tokens_;  // ActivationToken of an open toast, until its answer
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
        // Without its icon the entry still names the sender; toasts then show a generic one.
        if (auto icon = write_icon(app_id)) entry.set("Icon", *icon);
        // The class of the program's X11 windows (Qt gives them the application's name), by
        // which the dash ties a running window to the entry.
        if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
            entry.set("StartupWMClass", QCoreApplication::applicationName().toStdString());
        auto written =
            entry.write(std::filesystem::path(base.toStdString()) / (app_id + ".desktop"));
        if (!written) return from_errno(written.error().code);
        if (QCoreApplication::instance())
            QGuiApplication::setDesktopFileName(QString::fromStdString(app_id));
        return 0;
    }

private:
    // The program's icon in the user's icon theme folder, where the entry's Icon points (by
    // path: a name would need the theme's cache to be rebuilt). None when it cannot be written.
    static std::optional<std::string> write_icon(const std::string& app_id) {
        init_icon_resources();
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QFile source(QStringLiteral(":/quenmar/icons/128x128.png"));
        if (data.isEmpty() || !source.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray png = source.readAll();
        const auto file = std::filesystem::path(data.toStdString()) / "icons" / "hicolor" /
                          "128x128" / "apps" / (app_id + ".png");
        if (!replace_file(file, std::string_view(png.constData(), std::size_t(png.size())),
                          kReadableFile))
            return std::nullopt;
        return file.string();
    }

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
