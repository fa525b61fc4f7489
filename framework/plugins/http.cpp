#include "framework/plugins/http.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/files.h"
#include "base/log.h"
#include "framework/app.h"
#include "framework/args.h"

namespace qm {
namespace {

constexpr std::string_view kTarget = "framework::http";
// Bytes per fetch_read_body answer; the reply buffers at most twice that, so a page that reads
// slowly holds the sender back instead of growing the host's memory.
constexpr qint64 kChunk = 1 << 20;
constexpr int kDefaultRedirections = 20;

constexpr const char* kCancelled = "request cancelled";
constexpr const char* kBodyCancelled = "response body read cancelled";
constexpr const char* kConnectTimeout = "connection timed out";

std::string latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes).toStdString(); }

QByteArray lower(const QByteArray& s) { return s.toLower(); }

int effective_port(const QUrl& u) {
    const QString scheme = u.scheme().toLower();
    return u.port(scheme == "https" ? 443 : scheme == "http" ? 80 : -1);
}

bool same_origin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effective_port(a) == effective_port(b);
}

// Qt reports HTTP error statuses as reply errors too; those are answers, not failures.
bool transport_failure(QNetworkReply::NetworkError e) {
    if (e == QNetworkReply::NoError) return false;
    const int code = static_cast<int>(e);
    return !(code >= 201 && code <= 299) && !(code >= 401 && code <= 499);
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Browsers keep persistent cookies across runs and drop session cookies when they end; the jar
// does the same. The file holds one Set-Cookie form per line.
class PersistentCookieJar : public QNetworkCookieJar {
public:
    explicit PersistentCookieJar(std::optional<std::filesystem::path> file)
        : file_(std::move(file)) {
        load();
    }

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override {
        const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
        save_if_changed();
        return added;
    }

    void save_if_changed() {
        if (!file_) return;
        const QByteArray now = persistent_form();
        if (now == saved_) return;
        if (auto ok = write_file_atomically(*file_, std::string_view(now.data(), now.size()));
            !ok) {
            log::warn(kTarget, "无法保存 Cookie: {}", ok.error().message);
            return;
        }
        std::error_code ec;  // an older file may have been wider
        std::filesystem::permissions(*file_, kPrivateFile, ec);
        saved_ = now;
    }

private:
    QByteArray persistent_form() const {
        QByteArray out;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto& c : allCookies()) {
            if (c.isSessionCookie() || c.expirationDate() <= now) continue;
            out += c.toRawForm(QNetworkCookie::Full);
            out += '\n';
        }
        return out;
    }

    void load() {
        if (!file_) return;
        QFile f(QString::fromStdString(file_->string()));
        if (!f.open(QIODevice::ReadOnly)) return;  // first run: no jar yet
        QList<QNetworkCookie> cookies;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            for (const auto& c : QNetworkCookie::parseCookies(line))
                if (!c.isSessionCookie() && c.expirationDate() > now) cookies.append(c);
        }
        setAllCookies(cookies);
        saved_ = persistent_form();
    }

    std::optional<std::filesystem::path> file_;
    QByteArray saved_;
};

struct Request {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool has_body = false;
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

bool header_text_ok(const std::string& s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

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
        QNetworkRequest req(r.url);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : r.headers) req.setRawHeader(name, value);
        const bool body_method = r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
        QNetworkReply* reply = r.has_body || body_method
                                   ? network->sendCustomRequest(req, r.method, r.body)
                                   : network->sendCustomRequest(req, r.method);
        reply->setReadBufferSize(2 * kChunk);
        r.reply = reply;
        r.hooks = std::make_unique<QObject>();
        QObject* h = r.hooks.get();
        QObject::connect(reply, &QNetworkReply::metaDataChanged, h, [this, rid, h] {
            if (current(rid, h)) on_headers(rid);
        });
        QObject::connect(reply, &QNetworkReply::readyRead, h, [this, rid, h] {
            if (current(rid, h)) serve_read(rid);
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

    // Redirects the way browsers do: the allow-list again for the new URL, 303 (and 301/302
    // after a POST) become a GET without body, and credentials stay with their origin.
    void follow(std::uint64_t rid, Request& r, int status) {
        QNetworkReply* old = r.reply;
        const QUrl target =
            old->url().resolved(QUrl(QString::fromUtf8(old->rawHeader("Location"))));
        const std::string hop = target.toString(QUrl::FullyEncoded).toStdString();
        if (auto ok = app->context().http_scope.check(hop); !ok) {
            fail(rid, ok.error().message);
            return;
        }
        if (!same_origin(old->url(), target)) {
            r.headers.removeIf([](const auto& h) {
                const QByteArray n = lower(h.first);
                return n == "authorization" || n == "cookie";
            });
        }
        if ((status == 303 && r.method != "HEAD") ||
            ((status == 301 || status == 302) && r.method == "POST")) {
            r.method = "GET";
            r.body.clear();
            r.has_body = false;
            r.headers.removeIf([](const auto& h) {
                const QByteArray n = lower(h.first);
                return n == "content-type" || n == "content-length" || n == "content-encoding" ||
                       n == "content-language" || n == "content-location";
            });
        }
        r.url = target;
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
        const Args args(std::string("fetch"), call.args);
        auto cfg = args.object("clientConfig");
        if (!cfg) args.reject("expected `clientConfig` (object)");
        auto url = cfg->get<std::string>("url");
        if (!url) args.reject("expected `url` (string)");
        auto r = std::make_unique<Request>();
        r->method = "GET";
        if (cfg->has("method")) {
            auto m = cfg->get<std::string>("method");
            if (!m || m->empty() || !header_text_ok(*m))
                args.reject("`method` must be a non-empty string");
            r->method = QByteArray::fromStdString(*m);
        }
        if (const auto headers = cfg->optional<nlohmann::json>("headers")) {
            constexpr std::string_view shape = "`headers` must be a list of [name, value] pairs";
            if (!headers->is_array()) args.reject(shape);
            for (const auto& pair : *headers) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() ||
                    !pair[1].is_string())
                    args.reject(shape);
                const std::string name = pair[0].get<std::string>();
                const std::string value = pair[1].get<std::string>();
                if (name.empty() || !header_text_ok(name) || !header_text_ok(value))
                    args.reject("header `" + name + "` holds a line break");
                r->headers.append(
                    {QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
            }
        }
        // The body: base64 text (what the page sends: four characters for three bytes of the
        // bridge's message limit) or a list of bytes.
        if (const auto data = cfg->optional<nlohmann::json>("data")) {
            constexpr std::string_view bytes =
                "`data` must be base64 text, a list of bytes or null";
            if (data->is_string()) {
                const auto text = QByteArray::fromStdString(data->get<std::string>());
                auto decoded =
                    QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) args.reject(bytes);
                r->body = std::move(*decoded);
            } else {
                if (!data->is_array()) args.reject(bytes);
                r->body.reserve(static_cast<qsizetype>(data->size()));
                for (const auto& b : *data) {
                    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) args.reject(bytes);
                    r->body.append(static_cast<char>(b.get<std::uint64_t>()));
                }
            }
            r->has_body = true;
        }
        if (cfg->has("connectTimeout")) {
            auto ms = cfg->get<double>("connectTimeout");
            if (!ms || *ms < 0) args.reject("`connectTimeout` must be a number of milliseconds");
            r->connect_timeout_ms = static_cast<int>(std::min(*ms, 2147483647.0));
        }
        if (cfg->has("maxRedirections")) {
            auto n = cfg->get<std::int64_t>("maxRedirections");
            if (!n || *n < 0) args.reject("`maxRedirections` must be a non-negative integer");
            r->redirections_left = static_cast<int>(std::min<std::int64_t>(*n, 1000));
        }
        // Before anything else touches the network, on the URL as parsed.
        if (auto ok = app->context().http_scope.check(*url); !ok)
            return call.responder.reject(ok.error().message);
        r->url = QUrl(QString::fromStdString(*url), QUrl::StrictMode);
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

    void read_body(Invocation& call) {
        const std::uint64_t rid = rid_of(call, "fetch_read_body");
        Request* r = find(rid);
        if (!r || !r->headers_delivered)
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
