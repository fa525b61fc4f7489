// Tray presence on Linux. A StatusNotifierWatcher is watched on the session bus (its name and
// whether a host is registered with it); the X11 tray is the owner of the selection
// _NET_SYSTEM_TRAY_S<screen>, asked of the X server now and then, which costs one round trip.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <QVariant>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/tray_presence.h"

namespace qm::platform {
namespace {

// Here the watcher's bus name is also the interface whose property is read.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// The recheck interval and the bus timeout are both 2 s. The timeout bounds the blocking query in
// the constructor as well as each later asynchronous one.
constexpr int kRecheckMs = 2000;
constexpr int kBusTimeoutMs = 2000;

QDBusMessage host_registered_query() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

// An error reply, as when no watcher owns the name, reads as no host. So does a reply without
// arguments. Otherwise the value is unwrapped from its QDBusVariant and converted to bool.
bool host_registered_in(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

// The screen of DISPLAY ("host:0.1" is screen 1); 0 when it names none.
int default_screen() {
    const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
    // The dot is searched only after the last colon, so colons in an IPv6 host are skipped. With
    // "host:0.1" atoi reads "1"; with ":0" there is no dot and the result is 0.
    const auto colon = display.rfind(':');
    const auto dot = colon == std::string::npos ? std::string::npos : display.find('.', colon);
    return dot == std::string::npos ? 0 : std::atoi(display.c_str() + dot + 1);
}

}  // namespace

// The constructor picks watcher_kind once, and it decides the method for the whole life of the
// watch. present holds the last answer, and changed hears only transitions.
struct TrayHostWatch::State {
    std::function<void(bool)> changed;
    bool watcher_kind = false;
    bool present = false;
    xcb_connection_t* xcb = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    std::unique_ptr<QTimer> timer;
    std::unique_ptr<QDBusServiceWatcher> names;

    void update(bool now) {
        if (now == present) return;
        present = now;
        if (changed) changed(now);
    }

    // This is one synchronous X round trip. A null reply counts as no tray, and the reply is
    // released with free as xcb requires.
    bool x_tray_owned() const {
        if (!xcb || selection == XCB_ATOM_NONE) return false;
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(xcb, xcb_get_selection_owner(xcb, selection), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    }

    // The X11 check answers at once. The bus check answers later, through update, when its reply
    // arrives.
    void recheck() {
        if (!watcher_kind) {
            update(x_tray_owned());
            return;
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Owned by the timer, so no answer arrives after the watch has gone.
        auto* pending = new QDBusPendingCallWatcher(
            bus.asyncCall(host_registered_query(), kBusTimeoutMs), timer.get());
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, timer.get(),
                         [this](QDBusPendingCallWatcher* done) {
                             update(host_registered_in(done->reply()));
                             done->deleteLater();
                         });
    }
};

TrayHostWatch::TrayHostWatch(std::function<void(bool present)> changed)
    : state_(std::make_unique<State>()) {
    // The watcher is used only when a host is registered right now. A watcher without a host falls
    // through to the X11 check.
    State& s = *state_;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        s.watcher_kind =
            host_registered_in(bus.call(host_registered_query(), QDBus::Block, kBusTimeoutMs));
    if (s.watcher_kind) {
        // present starts true because the query has just answered yes.
        s.present = true;
        s.names = std::make_unique<QDBusServiceWatcher>(kWatcher, bus,
                                                        QDBusServiceWatcher::WatchForOwnerChange);
        // When the watcher's name changes owner, the check runs at once rather than on the next
        // tick. A departed watcher gives an error reply, which reads as false.
        QObject::connect(s.names.get(), &QDBusServiceWatcher::serviceOwnerChanged, s.names.get(),
                         [&s] { s.recheck(); });
    } else if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr) {
        s.xcb = x11->connection();
        // With DISPLAY ":0.1" the atom is "_NET_SYSTEM_TRAY_S1". The atom is created if it does
        // not exist yet.
        const std::string atom = "_NET_SYSTEM_TRAY_S" + std::to_string(default_screen());
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            s.xcb, xcb_intern_atom(s.xcb, 0, static_cast<std::uint16_t>(atom.size()), atom.c_str()),
            nullptr);
        // If interning fails, selection stays NONE and x_tray_owned always answers false.
        if (reply) s.selection = reply->atom;
        std::free(reply);
        s.present = s.x_tray_owned();
    }
    // Set only now: the first answer is no change.
    s.changed = std::move(changed);
    // The lambdas capture s by reference. That works because State sits behind state_ and its
    // address stays fixed.
    s.timer = std::make_unique<QTimer>();
    s.timer->setInterval(kRecheckMs);
    QObject::connect(s.timer.get(), &QTimer::timeout, s.timer.get(), [&s] { s.recheck(); });
    s.timer->start();
}

// State's members are destroyed in reverse order: names first, then the timer together with the
// pending calls it owns, then changed.
TrayHostWatch::~TrayHostWatch() = default;

// This returns the stored answer and sends no query.
bool TrayHostWatch::present() const { return state_->present; }

}  // namespace qm::platform
