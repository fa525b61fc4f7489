#include "framework/plugins/http.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/log.h"
#include "framework/app.h"
#include "framework/args.h"
#include "framework/http/cookie_jar.h"
#include "framework/http/request.h"

namespace qm {
namespace {

constexpr std::string_view kTarget = "framework::http";
// Bytes per fetch_read_body answer; the reply buffers at most twice that, so a page that reads
// slowly holds the sender back instead of growing the host's memory.
constexpr qint64 kChunk = 1 << 20;

constexpr const char* kCancelled = "request cancelled";
constexpr const char* kBodyCancelled = "response body read cancelled";
constexpr const char* kConnectTimeout = "connection timed out";

std::string latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes).toStdString(); }

QByteArray lower(const QByteArray& s) { return s.toLower(); }

// Qt reports HTTP error statuses as reply errors too; those are answers, not failures.
bool transport_failure(QNetworkReply::NetworkError e) {
    if (e == QNetworkReply::NoError) return false;
    const int code = static_cast<int>(e);
    return !(code >= 201 && code <= 299) && !(code >= 401 && code <= 499);
}

struct Request {
    HttpRequest out;             // what the current hop sends
    int connect_timeout_ms = 0;  // 0: none
    int redirections_left = kDefaultRedirections;

    QPointer<QNetworkReply> reply;
    // Context of this hop's signal connections; replaced on every hop and dropped at the end,
    // so a stale signal never reaches the request.
    std::unique_ptr<QObject> hooks;
    std::optional<Responder> send;  // waiting for the final response's headers
    std::optional<Responder> read;  // waiting for body bytes
    bool sent = false;
    bool headers_delivered = false;
    bool finished = false;
    std::string failure;  // a transport failure after the headers, reported after the bytes
};

}  // namespace

struct HttpPlugin::Impl {
    App* app = nullptr;
    std::unique_ptr<QNetworkAccessManager> network;
    PersistentCookieJar* jar = nullptr;  // owned by `network`
    std::map<std::uint64_t, std::unique_ptr<Request>> requests;
    std::uint64_t last_rid = 0;
    std::chrono::milliseconds unsent_lifetime{0};

    Request* find(std::uint64_t rid) {
        auto it = requests.find(rid);
        return it == requests.end() ? nullptr : it->second.get();
    }

    // The request, when `hooks` are still its current connections.
    bool current(std::uint64_t rid, const QObject* hooks) {
        Request* r = find(rid);
        return r && r->hooks.get() == hooks;
    }

    // Only our connections go: the reply's own wiring to the network thread must stay, or an
    // abort would never reach the socket.
    static void drop_hooks(Request& r) {
        if (r.hooks) r.hooks.release()->deleteLater();
    }

    // Ends a request: its reply is aborted and every waiting call rejects with `text`.
    void fail(std::uint64_t rid, const std::string& text) {
        auto it = requests.find(rid);
        if (it == requests.end()) return;
        std::unique_ptr<Request> r = std::move(it->second);
        requests.erase(it);  // first: abort() below emits finished synchronously
        drop_hooks(*r);
        if (r->reply) {
            r->reply->abort();
            r->reply->deleteLater();
        }
        if (const auto& send = r->send) send->reject(text);
        if (const auto& read = r->read) read->reject(text);
    }

    void forget(std::uint64_t rid) {
        auto it = requests.find(rid);
        if (it == requests.end()) return;
        drop_hooks(*it->second);
        if (auto& reply = it->second->reply) reply->deleteLater();
        requests.erase(it);
    }

    void start(std::uint64_t rid, Request& r) {
        QNetworkRequest req(r.out.url);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : r.out.headers) req.setRawHeader(name, value);
        const QByteArray& method = r.out.method;
        const bool body_method = method == "POST" || method == "PUT" || method == "PATCH";
        QNetworkReply* reply = r.out.has_body || body_method
                                   ? network->sendCustomRequest(req, method, r.out.body)
                                   : network->sendCustomRequest(req, method);
        reply->setReadBufferSize(2 * kChunk);
        r.reply = reply;
        r.hooks = std::make_unique<QObject>();
        QObject* h = r.hooks.get();
        QObject::connect(reply, &QNetworkReply::metaDataChanged, h, [this, rid, h] {
            if (current(rid, h)) on_headers(rid);
        });
        // One turn of the event loop later: the end of a small body is usually queued right behind
        // its bytes, and a read answered with both needs no further read for the end alone.
        QObject::connect(reply, &QNetworkReply::readyRead, h, [this, rid, h] {
            QTimer::singleShot(0, h, [this, rid, h] {
                if (current(rid, h)) serve_read(rid);
            });
        });
        QObject::connect(reply, &QNetworkReply::finished, h, [this, rid, h] {
            if (current(rid, h)) on_finished(rid);
        });
        if (r.connect_timeout_ms > 0) {
            auto* timer = new QTimer(h);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, h, [this, rid, h] {
                if (current(rid, h)) fail(rid, kConnectTimeout);
            });
            QObject::connect(reply, &QNetworkReply::requestSent, timer, &QTimer::stop);
            QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
            timer->start(r.connect_timeout_ms);
        }
    }

    bool will_follow(const Request& r, int status) const {
        return is_redirect(status) && r.redirections_left > 0 && r.reply &&
               r.reply->hasRawHeader("Location");
    }

    void on_headers(std::uint64_t rid) {
        Request* r = find(rid);
        if (!r || r->headers_delivered || !r->reply) return;
        const QVariant status = r->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        if (will_follow(*r, status.toInt())) return;  // followed once this hop has finished
        deliver_headers(rid, *r);
        serve_read(rid);  // a read that went out with the send
    }

    void deliver_headers(std::uint64_t rid, Request& r) {
        r.headers_delivered = true;
        QNetworkReply* reply = r.reply;
        nlohmann::json headers = nlohmann::json::array();
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            // The jar has them; the page gets no cookie it could not read in a browser either.
            if (lower(name) == "set-cookie" || lower(name) == "set-cookie2") continue;
            headers.push_back({latin1(name), latin1(value)});
        }
        nlohmann::json answer = {
            {"status", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()},
            {"statusText",
             latin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())},
            {"headers", std::move(headers)},
            {"url", reply->url().toString(QUrl::FullyEncoded).toStdString()},
            {"rid", rid},
        };
        if (r.send) {
            auto send = std::move(*r.send);
            r.send.reset();
            send.resolve(std::move(answer));
        }
    }

    void on_finished(std::uint64_t rid) {
        Request* r = find(rid);
        if (!r || !r->reply) return;
        QNetworkReply* reply = r->reply;
        if (!r->headers_delivered) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid()) {
                fail(rid, reply->errorString().toStdString());
                return;
            }
            if (will_follow(*r, status.toInt())) {
                follow(rid, *r, status.toInt());
                return;
            }
            deliver_headers(rid, *r);
        }
        r->finished = true;
        if (transport_failure(reply->error())) r->failure = reply->errorString().toStdString();
        serve_read(rid);
    }

    // Redirects the way browsers do (redirected()), after the allow-list for the new URL.
    void follow(std::uint64_t rid, Request& r, int status) {
        QNetworkReply* old = r.reply;
        const QUrl target = redirect_target(old->url(), old->rawHeader("Location"));
        const std::string hop = target.toString(QUrl::FullyEncoded).toStdString();
        if (auto ok = app->context().http_scope.check(hop); !ok) {
            fail(rid, ok.error().message);
            return;
        }
        r.out = redirected(std::move(r.out), target, status);
        --r.redirections_left;
        drop_hooks(r);
        old->deleteLater();
        r.reply = nullptr;
        start(rid, r);
    }

    void serve_read(std::uint64_t rid) {
        Request* r = find(rid);
        if (!r || !r->read || !r->headers_delivered) return;
        QNetworkReply* reply = r->reply;
        const QByteArray chunk = reply ? reply->read(kChunk) : QByteArray();
        if (chunk.isEmpty() && !r->finished) return;  // wait for readyRead or finished
        const bool drained = !reply || reply->bytesAvailable() == 0;
        if (chunk.isEmpty() && !r->failure.empty()) {
            fail(rid, r->failure);
            return;
        }
        const bool done = r->finished && drained && r->failure.empty();
        Responder read = std::move(*r->read);
        r->read.reset();
        if (done) forget(rid);
        read.resolve({{"data", chunk.toBase64().toStdString()}, {"done", done}});
    }

    // ---- commands ---------------------------------------------------------------------------

    void fetch(Invocation& call) {
        FetchConfig cfg = read_fetch_args(call.args);
        // Before anything else touches the network, on the URL as parsed.
        if (auto ok = app->context().http_scope.check(cfg.url); !ok)
            return call.responder.reject(ok.error().message);
        if (requests.size() >= kMaxLiveRequests)
            return call.responder.reject("too many requests at once: at most " +
                                         std::to_string(kMaxLiveRequests) +
                                         " may be live; finish or cancel one first");
        auto r = std::make_unique<Request>();
        r->out = std::move(cfg.request);
        r->out.url = QUrl(QString::fromStdString(cfg.url), QUrl::StrictMode);
        r->connect_timeout_ms = cfg.connect_timeout_ms;
        r->redirections_left = cfg.max_redirections;
        const std::uint64_t rid = ++last_rid;
        requests.emplace(rid, std::move(r));
        QTimer::singleShot(unsent_lifetime, network.get(), [this, rid] {
            if (Request* unsent = find(rid); unsent && !unsent->sent) forget(rid);
        });
        call.responder.resolve(rid);
    }

    static std::uint64_t rid_of(Invocation& call, std::string_view cmd) {
        const Args args(std::string(cmd), call.args);
        auto rid = args.get<std::uint64_t>("rid");
        if (!rid) args.reject("expected `rid` (integer)");
        return *rid;
    }

    void send(Invocation& call) {
        const std::uint64_t rid = rid_of(call, "fetch_send");
        Request* r = find(rid);
        if (!r) return call.responder.reject("unknown request id " + std::to_string(rid));
        if (r->sent)
            return call.responder.reject("request " + std::to_string(rid) + " was already sent");
        r->sent = true;
        r->send = call.responder;
        start(rid, *r);
    }

    // A read may go out together with the send: it then waits for the headers, and the body's
    // first bytes come back without another round trip.
    void read_body(Invocation& call) {
        const std::uint64_t rid = rid_of(call, "fetch_read_body");
        Request* r = find(rid);
        if (!r || !r->sent)
            return call.responder.reject("unknown response id " + std::to_string(rid));
        if (r->read)
            return call.responder.reject("a body read of response " + std::to_string(rid) +
                                         " is already waiting");
        r->read = call.responder;
        serve_read(rid);
    }

    // Cancelling what has already ended is not an error: the page cannot know the race's winner.
    void cancel(Invocation& call, std::string_view cmd, const char* text) {
        fail(rid_of(call, cmd), text);
        call.responder.resolve();
    }
};

HttpPlugin::HttpPlugin(std::chrono::milliseconds unsent_lifetime)
    : impl_(std::make_unique<Impl>()) {
    impl_->unsent_lifetime = unsent_lifetime;
}
HttpPlugin::~HttpPlugin() = default;

Status HttpPlugin::init(App& app) {
    impl_->app = &app;
    impl_->network = std::make_unique<QNetworkAccessManager>();
    std::optional<std::filesystem::path> file;
    if (auto dir = app.data_dir())
        file = *dir / ".cookies";
    else
        log::warn(kTarget, "Cookie 仅保存在内存中: {}", dir.error().message);
    impl_->jar = new PersistentCookieJar(std::move(file));
    impl_->network->setCookieJar(impl_->jar);
    return {};
}

bool HttpPlugin::handle(App&, std::string_view command, Invocation& call) {
    if (!impl_->network) {
        call.responder.reject("the http facility is not initialised");
        return true;
    }
    if (command == "fetch")
        impl_->fetch(call);
    else if (command == "fetch_send")
        impl_->send(call);
    else if (command == "fetch_read_body")
        impl_->read_body(call);
    else if (command == "fetch_cancel")
        impl_->cancel(call, command, kCancelled);
    else if (command == "fetch_cancel_body")
        impl_->cancel(call, command, kBodyCancelled);
    else
        return false;
    return true;
}

void HttpPlugin::shutdown(App&) {
    while (!impl_->requests.empty()) impl_->fail(impl_->requests.begin()->first, kCancelled);
    if (impl_->jar) impl_->jar->save_if_changed();
}

}  // namespace qm
