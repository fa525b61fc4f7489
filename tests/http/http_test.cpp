// The HTTP facility through the command path, against small HTTP servers on loopback: the
// allow-list before any connection and on every redirect hop, credentials on redirects, bytes in
// and out, cookies across a restart, and cancelling.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/app_context.h"
#include "framework/plugins/http.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The facility's refusal text is this prefix followed by the URL exactly as given.
constexpr std::string_view kRefused = "url not allowed on the configured scope: ";

// Runs the event loop until `done` holds; false after `limit`.
bool spin_until(const std::function<bool()>& done, int limit_ms = 5000) {
    // Checks `done` before the time limit, so a condition that already holds returns true at once.
    // Each pass runs queued events for at most 5 ms, then sleeps briefly.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void spin_for(int ms) {
    // A condition that never holds turns this into a plain wait that keeps the event loop turning.
    // The false result is dropped.
    spin_until([] { return false; }, ms);
}

// ---- a small HTTP/1.1 server ------------------------------------------------------------------

struct Seen {
    // A request exactly as the loopback server parsed it off the wire.
    QByteArray method;
    QByteArray target;
    std::map<std::string, std::string> headers;  // lower-case names
    QByteArray body;

    // The target is origin-form, such as "/redirect?status=302&to=...", so QUrl reads it as a
    // relative URL whose path is the part before '?'.
    std::string path() const { return QUrl(QString::fromLatin1(target)).path().toStdString(); }
    std::string query(const char* key) const {
        // Fully decoding the value turns the percent-encoded `to` back into the URL the test
        // encoded.
        return QUrlQuery(QUrl(QString::fromLatin1(target)))
            .queryItemValue(key, QUrl::FullyDecoded)
            .toStdString();
    }
    bool has(const std::string& h) const { return headers.count(h) > 0; }
};

void respond(QTcpSocket* s, int status,
             const std::vector<std::pair<std::string, std::string>>& headers,
             const QByteArray& body, bool content_length = true) {
    // Every reason phrase is "Reason <status>". The byte test checks statusText against it to show
    // the phrase is passed through.
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " Reason " + std::to_string(status) + "\r\n";
    for (const auto& [n, v] : headers) head += n + ": " + v + "\r\n";
    // Passing false lets a handler announce its own Content-Length, as /trickle does to promise
    // more than it sends.
    if (content_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "\r\n";
    s->write(QByteArray::fromStdString(head) + body);
}

class TestServer {
public:
    // Port 0 lets the system pick a free loopback port. The handler drains every pending
    // connection, since one signal can stand for several.
    TestServer() {
        if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("listen failed");
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) accept(s);
        });
    }
    std::string origin() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort());
    }
    std::string url(const std::string& path) const { return origin() + path; }

    // `connections` counts accepted sockets and `closed` counts disconnects. Tests use them to
    // prove a refused request never connected and a cancel closed its connection.
    int connections = 0;
    int closed = 0;
    std::vector<Seen> seen;

private:
    void accept(QTcpSocket* s) {
        ++connections;
        // Each socket has its own buffer, shared with the lambda so it outlives the accept call
        // across many readyRead events.
        auto buf = std::make_shared<QByteArray>();
        // The socket is the context object, so both handlers live only as long as it does.
        QObject::connect(s, &QTcpSocket::disconnected, s, [this] { ++closed; });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
            buf->append(s->readAll());
            parse(s, *buf);
        });
    }

    // The loop handles several requests in one buffer and returns whenever the head or body is
    // incomplete, waiting for more bytes. For example, a head ending at 100 with Content-Length 7
    // needs 111 bytes; then those 111 are removed from the front.
    void parse(QTcpSocket* s, QByteArray& buf) {
        for (;;) {
            const qsizetype end = buf.indexOf("\r\n\r\n");
            if (end < 0) return;
            Seen req;
            // Splitting on '\n' leaves a '\r' on each line, which the trims remove.
            const QList<QByteArray> lines = buf.left(end).split('\n');
            const QList<QByteArray> first = lines[0].trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            // Header names are stored lower-cased. A repeated header keeps only its last value.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0) continue;
                req.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                    lines[i].mid(colon + 1).trimmed().toStdString();
            }
            // std::stoll throws on a non-numeric Content-Length. Requests without one count as
            // bodiless.
            const qsizetype len =
                req.has("content-length") ? std::stoll(req.headers["content-length"]) : 0;
            if (buf.size() < end + 4 + len) return;
            req.body = buf.mid(end + 4, len);
            buf.remove(0, end + 4 + len);
            seen.push_back(req);
            // Only `route` runs between push_back and the next loop pass, and it adds nothing to
            // `seen`, so the reference stays valid for its duration.
            route(seen.back(), s);
        }
    }

    // /echo returns the body with the method in X-Method. /redirect takes its status and Location
    // from the query. /login sets one cookie with Max-Age and one without. /hang never answers.
    // Every other path, such as /plain or /whoami, gets 200 "ok".
    static void route(const Seen& req, QTcpSocket* s) {
        const std::string path = req.path();
        if (path == "/echo") {
            respond(s, 200,
                    {{"Content-Type", "application/octet-stream"},
                     {"X-Method", req.method.toStdString()}},
                    req.body);
        } else if (path == "/redirect") {
            respond(s, std::stoi(req.query("status")), {{"Location", req.query("to")}}, "moved");
        } else if (path == "/login") {
            respond(s, 200,
                    {{"Set-Cookie", "sid=abc123; Max-Age=3600; Path=/; HttpOnly"},
                     {"Set-Cookie", "tmp=session-only; Path=/"}},
                    "welcome");
        } else if (path == "/missing") {
            respond(s, 404, {{"Content-Type", "text/plain"}}, "no such page");
        } else if (path == "/trickle") {
            // Announces far more than it sends and keeps the connection open.
            respond(s, 200, {{"Content-Length", "100000"}}, QByteArray(1000, 'x'), false);
        } else if (path == "/hang") {
            // never answers
        } else {
            respond(s, 200, {}, "ok");
        }
    }

    QTcpServer server_;
};

// ---- the facility behind the command path ------------------------------------------------------

struct Outcome {
    // `settled` is set once the responder runs. Until then `ok` and `payload` mean nothing.
    bool settled = false;
    bool ok = false;
    json payload;
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

// The build's own configuration, with `extra` origins added to the allow-list.
qm::AppContext context_with(const std::vector<std::string>& extra) {
    json config = json::parse(read_text(QUENMAR_APP_JSON));
    for (const auto& origin : extra) config["permissions"]["httpScope"].push_back(origin + "/**");
    qm::EmbeddedAssets assets;  // the context insists on a page; these tests never serve it
    // An empty asset under /index.html is enough for the context to build.
    assets.files.emplace("/index.html", qm::EmbeddedAsset{});
    return qm::build_app_context(config.dump(), std::move(assets), {});
}

class Host {
public:
    explicit Host(qm::AppContext context,
                  std::chrono::milliseconds unsent_lifetime = std::chrono::seconds(30)) {
        // The HTTP plugin is the only plugin. `unsent_lifetime` bounds how long a prepared request
        // may wait for its send.
        builder_.plugin(std::make_unique<qm::HttpPlugin>(unsent_lifetime));
        app_ = &builder_.build_headless(std::move(context));
    }

    std::shared_ptr<Outcome> start(const std::string& cmd, json args) {
        auto out = std::make_shared<Outcome>();
        // The call looks like one from the local "main" window, so it takes the same path a page's
        // command would.
        qm::Invocation call;
        call.command = "plugin:http|" + cmd;
        call.args = std::move(args);
        call.window = "main";
        call.is_local = true;
        // The shared Outcome stays alive even when the responder fires after the caller has
        // stopped waiting.
        call.responder = qm::Responder(call.command, [out](bool ok, json payload) {
            out->settled = true;
            out->ok = ok;
            out->payload = std::move(payload);
        });
        app_->dispatch(std::move(call));
        return out;
    }

    Outcome call(const std::string& cmd, json args) {
        auto out = start(cmd, std::move(args));
        // On timeout this records a failure and returns an Outcome whose `settled` is still false.
        EXPECT_TRUE(spin_until([&] { return out->settled; })) << cmd << " did not settle";
        return *out;
    }

    // fetch: the request id, or the rejection text.
    Outcome prepare(const std::string& url, const std::string& method = "GET",
                    const json& headers = json::array(), const json& data = nullptr,
                    json extra = json::object()) {
        // `extra` is merged last, so it can add keys such as maxRedirections or override the ones
        // above.
        json cfg = {{"method", method}, {"url", url}, {"headers", headers}, {"data", data}};
        cfg.update(extra);
        return call("fetch", {{"clientConfig", cfg}});
    }

    // fetch + fetch_send: the response head, or the rejection text.
    Outcome send(const std::string& url, const std::string& method = "GET",
                 const json& headers = json::array(), const json& data = nullptr) {
        // A rejection from either step is returned as it came, with the rejection text in the
        // payload.
        Outcome rid = prepare(url, method, headers, data);
        if (!rid.ok) return rid;
        return call("fetch_send", {{"rid", rid.payload}});
    }

    struct Body {
        QByteArray bytes;
        int reads = 0;
    };
    // Reads until `done`, decoding each base64 chunk. `reads` counts every call, including the
    // last one. The cap of 1000 ends the loop if `done` never comes.
    Body read_all(const json& rid) {
        Body body;
        for (;;) {
            Outcome chunk = call("fetch_read_body", {{"rid", rid}});
            ++body.reads;
            EXPECT_TRUE(chunk.ok) << chunk.payload.dump();
            if (!chunk.ok) break;
            body.bytes += QByteArray::fromBase64(
                QByteArray::fromStdString(chunk.payload["data"].get<std::string>()));
            if (chunk.payload["done"].get<bool>()) break;
            if (body.reads > 1000) break;
        }
        return body;
    }

private:
    qm::Builder builder_;
    qm::App* app_ = nullptr;
};

json bytes_json(const QByteArray& b) {
    json a = json::array();
    // The cast keeps bytes of 0x80 and above as 128–255 rather than negative numbers, matching the
    // byte-list form of `data`.
    for (char c : b) a.push_back(static_cast<unsigned char>(c));
    return a;
}

// The head's headers are [name, value] pairs. The first name that matches when lower-cased wins,
// and "<absent>" marks none.
std::string header_of(const json& head, const std::string& name) {
    for (const auto& pair : head["headers"])
        if (QByteArray::fromStdString(pair[0].get<std::string>()).toLower().toStdString() == name)
            return pair[1].get<std::string>();
    return "<absent>";
}

class HttpFacility : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One QCoreApplication serves the whole suite. Its argc and argv are static because the
        // application keeps referring to them after construction.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "quenmar_http_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    void SetUp() override {
        // Each test points XDG_DATA_HOME at a new folder, so the facility's cookie file starts
        // absent and tests never share cookies.
        std::string tmpl = "/tmp/quenmar-http-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        data_home_ = tmpl;
        // The earlier value is saved so TearDown can restore it, or unset the variable if there
        // was none.
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_home_ = old;
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
    }
    void TearDown() override {
        if (old_data_home_)
            ::setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(data_home_, ec);
    }

    // Servers a and b are in the allow-list; outside is not.
    qm::AppContext context() { return context_with({a.origin(), b.origin()}); }
    // The cookie file's expected location under the test's data folder, checked directly by the
    // cookie test.
    fs::path cookie_file() const { return data_home_ / "com.vellumark.quenmar" / ".cookies"; }

    // Fresh servers for each test start with empty counters and `seen` lists.
    TestServer a, b, outside;
    fs::path data_home_;
    std::optional<std::string> old_data_home_;
};

// ---- allow-list ---------------------------------------------------------------------------------

TEST_F(HttpFacility, AllowListIsCheckedOnTheParsedUrlBeforeAnyConnection) {
    qm::AppContext ctx = context();
    // The roles of the compiled-in list, in its fixed order.
    const auto& p = ctx.http_scope.patterns();
    // The cases read roles from fixed positions in the compiled-in list: entry 0 is the back end
    // and entry 4 a host allowed only through its subdomains.
    ASSERT_GE(p.size(), 8u);
    const auto origin_of = [](const qm::UrlScope::Pattern& pat) {
        return pat.scheme + "://" + pat.host +
               (pat.port > 0 && pat.port != (pat.scheme == "https" ? 443 : 80)
                    ? ":" + std::to_string(pat.port)
                    : "");
    };
    const std::string backend = origin_of(p[0]);
    const std::string backend_host = p[0].host;
    const std::string other_scheme = p[0].scheme == "https" ? "http" : "https";
    // A pattern with no port stands for the scheme's default, so the wrong-port case adds 1 to 443
    // or 80.
    const int backend_port = p[0].port > 0 ? p[0].port : (p[0].scheme == "https" ? 443 : 80);
    const std::string static_host = p[4].host;  // subdomains only
    ASSERT_TRUE(p[4].subdomains);

    struct Case {
        std::string what, url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"the back end", backend + "/api/v3/health?x=1#f", true},
        {"user-info naming the back end in front of another host",
         p[0].scheme + "://" + backend_host + "@evil.example/api/v3/health", false},
        {"the back end's host as a prefix of a look-alike host",
         p[0].scheme + "://" + backend_host + ".evil.example/", false},
        {"the back end with the other scheme",
         other_scheme + "://" + backend_host + ":" + std::to_string(backend_port) + "/", false},
        {"the back end on another port",
         p[0].scheme + "://" + backend_host + ":" + std::to_string(backend_port + 1) + "/", false},
        {"the bare static-content host", "https://" + static_host + "/a.js", false},
        {"a subdomain of the static-content host", "https://cdn." + static_host + "/a.js", true},
        {"a look-alike ending in the static host without a dot", "https://evil" + static_host + "/",
         false},
        {"a subdomain of the static host, then another domain",
         "https://cdn." + static_host + ".evil.example/", false},
        {"a subdomain of the static host over plain http", "http://cdn." + static_host + "/",
         false},
        {"local port 5000", "http://localhost:5000/tiles/1", true},
        {"local port 5001", "http://localhost:5001/", false},
        {"another scheme", "file:///etc/passwd", false},
        {"a loopback server outside the list", outside.url("/echo"), false},
    };

    Host host(std::move(ctx));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what + ": " + c.url);
        // Only fetch is called. An allowed URL returns a numeric request id, and a refused one is
        // rejected before any send exists.
        const Outcome out = host.prepare(c.url);
        ASSERT_TRUE(out.settled);
        if (c.allowed) {
            EXPECT_TRUE(out.ok && out.payload.is_number_unsigned()) << out.payload.dump();
        } else {
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(out.payload, std::string(kRefused) + c.url);
        }
    }
    // A short wait gives any stray connection time to arrive before `outside` is counted.
    spin_for(50);
    EXPECT_EQ(outside.connections, 0) << "a refused request never connects";
}

TEST_F(HttpFacility, RedirectToAHostOutsideTheListFailsWithTheHopUrlAndNeverConnects) {
    Host host(context());
    for (const std::string& to :
         {outside.url("/landing?q=1"), std::string("https://evil.example/steal")}) {
        SCOPED_TRACE(to);
        // The target is percent-encoded so it travels as one `to` value, and the server decodes it
        // back into the Location.
        const std::string start =
            a.url("/redirect?status=302&to=" +
                  QUrl::toPercentEncoding(QString::fromStdString(to)).toStdString());
        const Outcome out = host.send(start);
        EXPECT_FALSE(out.ok);
        // The refusal names the hop's URL, not the allowed starting one.
        EXPECT_EQ(out.payload, std::string(kRefused) + to);
    }
    // Both refusals happened before any connection to the outside server.
    EXPECT_EQ(outside.connections, 0);
    // A hop inside the list is followed, and the response reports where it ended.
    const Outcome ok = host.send(
        a.url("/redirect?status=302&to=" +
              QUrl::toPercentEncoding(QString::fromStdString(b.url("/echo"))).toStdString()));
    ASSERT_TRUE(ok.ok) << ok.payload.dump();
    // `url` reports where the redirects ended, not where the request started.
    EXPECT_EQ(ok.payload["url"], b.url("/echo"));
    EXPECT_EQ(ok.payload["status"], 200);
}

// ---- redirects ----------------------------------------------------------------------------------

TEST_F(HttpFacility, RedirectsKeepCredentialsOnlyWithTheirOriginAndChangeMethodsAsBrowsersDo) {
    struct Case {
        int status;
        std::string method;
        bool other_host;
        std::string method_after;
        bool body_after;
    };
    // 301 and 302 turn a POST into a GET, and 303 turns any method into GET. In all three the body
    // is dropped. 307 and 308 keep both method and body.
    const std::vector<Case> cases = {
        {302, "GET", false, "GET", false}, {302, "GET", true, "GET", false},
        {301, "POST", true, "GET", false}, {302, "POST", false, "GET", false},
        {303, "PUT", false, "GET", false}, {307, "POST", true, "POST", true},
        {308, "PUT", false, "PUT", true},
    };
    Host host(context());
    const QByteArray payload("{\"k\":1}");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method +
                     (c.other_host ? " to another host" : " same host"));
        TestServer& target = c.other_host ? b : a;
        const size_t before = target.seen.size();
        const std::string to = target.url("/echo");
        const bool with_body = c.method != "GET";
        // A page cannot set Cookie itself (refused like a browser refuses it); the jar's cookies
        // follow their own origins.
        json headers = json::array(
            {json::array({"Authorization", "Bearer s3cret"}), json::array({"X-Trace", "t-1"})});
        if (with_body) headers.push_back(json::array({"Content-Type", "application/json"}));
        const Outcome out = host.send(
            a.url("/redirect?status=" + std::to_string(c.status) +
                  "&to=" + QUrl::toPercentEncoding(QString::fromStdString(to)).toStdString()),
            c.method, headers, with_body ? bytes_json(payload) : json(nullptr));
        ASSERT_TRUE(out.ok) << out.payload.dump();
        // On the same host, `a` sees both the redirecting request and the hop, so there are 2 new
        // entries. On another host, `b` sees only the hop.
        ASSERT_EQ(target.seen.size(), before + (c.other_host ? 1 : 2));
        const Seen& hop = target.seen.back();
        EXPECT_EQ(hop.path(), "/echo");
        EXPECT_EQ(hop.method.toStdString(), c.method_after);
        EXPECT_EQ(hop.body, c.body_after ? payload : QByteArray());
        // Content-Type is dropped together with the body.
        EXPECT_EQ(hop.has("content-type"), c.body_after);
        // X-Trace follows every hop, while Authorization only stays on the same origin.
        EXPECT_EQ(hop.headers.count("x-trace") ? hop.headers.at("x-trace") : "", "t-1");
        if (c.other_host) {
            EXPECT_FALSE(hop.has("authorization")) << "Authorization reached another origin";
        } else {
            EXPECT_EQ(hop.headers.count("authorization") ? hop.headers.at("authorization") : "",
                      "Bearer s3cret");
        }
        (void)host.read_all(out.payload["rid"]);
    }
}

TEST_F(HttpFacility, MaxRedirectionsZeroAnswersWithTheRedirectItself) {
    Host host(context());
    // The encoded `to` is the relative "/echo", which reaches the page unchanged in Location.
    const Outcome rid = host.prepare(a.url("/redirect?status=302&to=%2Fecho"), "GET", json::array(),
                                     nullptr, {{"maxRedirections", 0}});
    ASSERT_TRUE(rid.ok);
    const Outcome head = host.call("fetch_send", {{"rid", rid.payload}});
    ASSERT_TRUE(head.ok) << head.payload.dump();
    EXPECT_EQ(head.payload["status"], 302);
    EXPECT_EQ(header_of(head.payload, "location"), "/echo");
}

// ---- bytes --------------------------------------------------------------------------------------

TEST_F(HttpFacility, UploadAndDownloadBytesPassThroughUnchangedInChunks) {
    Host host(context());
    QByteArray upload;
    // Just over 3 MiB of a repeating byte pattern, so a reordered or lost chunk changes the bytes.
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        upload.append(static_cast<char>((static_cast<unsigned>(i) * 7919u) & 0xffu));
    // Leading NULs, 0xff and CR LF fail the compare if the bytes are handled as text anywhere on
    // the way.
    upload.insert(0, QByteArray("\0\0\xff\r\n", 5));
    const Outcome head =
        host.send(a.url("/echo"), "POST",
                  json::array({json::array({"Content-Type", "application/octet-stream"})}),
                  bytes_json(upload));
    ASSERT_TRUE(head.ok) << head.payload.dump();
    EXPECT_EQ(head.payload["status"], 200);
    EXPECT_EQ(head.payload["statusText"], "Reason 200");
    EXPECT_EQ(head.payload["url"], a.url("/echo"));
    EXPECT_EQ(header_of(head.payload, "x-method"), "POST");
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_TRUE(a.seen[0].body == upload) << "the server received other bytes";
    const auto body = host.read_all(head.payload["rid"]);
    EXPECT_TRUE(body.bytes == upload)
        << "received " << body.bytes.size() << " of " << upload.size() << " bytes";
    // A body of this size must be split across reads, not answered in one.
    EXPECT_GE(body.reads, 3) << "a large body arrives in several reads";
    // The response is gone once its body was read to the end.
    EXPECT_FALSE(host.call("fetch_read_body", {{"rid", head.payload["rid"]}}).ok);
}

// The page sends its first read with the send: the read waits for the headers, a small body
// comes back whole in that one answer (its end with it, or right after it), and the read follows
// redirects and failures with the send.
TEST_F(HttpFacility, AReadSentWithTheSendWaitsForTheHeadersAndAnswersTheWholeSmallBody) {
    Host host(context());
    struct Case {
        std::string path;
        bool ok;
        std::string data;  // the one answer's bytes, or the rejection text
    };
    // /echo under GET has no body, so its data is empty. A 404 is still an answer with a body, and
    // the redirect case reads the body of where it ended.
    const std::vector<Case> cases = {
        {"/echo", true, ""},
        {"/plain", true, "ok"},
        {"/missing", true, "no such page"},
        {"/redirect?status=302&to=/plain", true, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome rid = host.prepare(a.url(c.path));
        ASSERT_TRUE(rid.ok);
        // Both calls are dispatched before either settles, so the read arrives while the headers
        // are still pending.
        auto send = host.start("fetch_send", {{"rid", rid.payload}});
        auto read = host.start("fetch_read_body", {{"rid", rid.payload}});
        ASSERT_TRUE(spin_until([&] { return send->settled && read->settled; }));
        ASSERT_TRUE(send->ok) << send->payload.dump();
        ASSERT_TRUE(read->ok) << read->payload.dump();
        EXPECT_EQ(QByteArray::fromBase64(
                      QByteArray::fromStdString(read->payload["data"].get<std::string>()))
                      .toStdString(),
                  c.data);
        // The end of a small body is usually queued right behind its bytes and comes in the same
        // answer; on a busy machine it can come a turn later, in an answer of its own, with no
        // bytes.
        if (read->payload["done"] != true) {
            auto end = host.start("fetch_read_body", {{"rid", rid.payload}});
            ASSERT_TRUE(spin_until([&] { return end->settled; }));
            ASSERT_TRUE(end->ok) << end->payload.dump();
            EXPECT_EQ(end->payload["data"], "") << "the whole body came in the first answer";
            EXPECT_EQ(end->payload["done"], true);
        }
        // Once its end has been read, the id is unknown.
        EXPECT_FALSE(host.call("fetch_read_body", {{"rid", rid.payload}}).ok)
            << "forgotten once read to the end";
    }

    // A server that is down rejects the waiting read with the send.
    auto closed = std::make_unique<TestServer>();
    Host other(context_with({closed->origin()}));
    const std::string gone = closed->url("/plain");
    // The server's port is in the allow-list but has nothing listening by the time the send runs.
    closed.reset();
    const Outcome rid = other.prepare(gone);
    ASSERT_TRUE(rid.ok);
    auto send = other.start("fetch_send", {{"rid", rid.payload}});
    auto read = other.start("fetch_read_body", {{"rid", rid.payload}});
    ASSERT_TRUE(spin_until([&] { return send->settled && read->settled; }));
    EXPECT_FALSE(send->ok);
    EXPECT_FALSE(read->ok);
    // The waiting read is rejected with the very text the send got.
    EXPECT_EQ(read->payload, send->payload);

    // Before its send, a prepared request has no response to read.
    const Outcome unsent = host.prepare(a.url("/plain"));
    ASSERT_TRUE(unsent.ok);
    // The rejection names a response id, not a request id, so a prepared request has no response
    // until it is sent.
    EXPECT_EQ(host.call("fetch_read_body", {{"rid", unsent.payload}}).payload,
              "unknown response id " + unsent.payload.dump());
}

TEST_F(HttpFacility, HttpErrorStatusesAreAnswersAndAServerThatIsDownIsAFailure) {
    Host host(context());
    const Outcome missing = host.send(a.url("/missing"));
    ASSERT_TRUE(missing.ok) << missing.payload.dump();
    EXPECT_EQ(missing.payload["status"], 404);
    // An error status is still a normal answer whose body can be read.
    EXPECT_EQ(host.read_all(missing.payload["rid"]).bytes, QByteArray("no such page"));

    // An allowed origin with nothing listening.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const std::string dead = "http://127.0.0.1:" + std::to_string(probe.serverPort());
    // Closing right after listening leaves a port that had a listener a moment ago and now has
    // none.
    probe.close();
    Host host2(context_with({dead}));
    const Outcome down = host2.send(dead + "/echo");
    EXPECT_FALSE(down.ok);
    // The connection failure's text reaches the page as the rejection.
    EXPECT_EQ(down.payload, "Connection refused");
}

// ---- cookies ------------------------------------------------------------------------------------

TEST_F(HttpFacility, PersistentCookiesSurviveARestartAndSessionCookiesDoNot) {
    {
        Host first(context());
        const Outcome login = first.send(a.url("/login"));
        ASSERT_TRUE(login.ok) << login.payload.dump();
        // The page never sees Set-Cookie; the jar takes the cookies instead.
        EXPECT_EQ(header_of(login.payload, "set-cookie"), "<absent>")
            << "the page never sees Set-Cookie";
        (void)first.read_all(login.payload["rid"]);
        ASSERT_TRUE(first.send(a.url("/whoami")).ok);
        // Within the run, the follow-up request carries both the persistent and the session
        // cookie.
        const std::string during = a.seen.back().headers["cookie"];
        EXPECT_NE(during.find("sid=abc123"), std::string::npos) << during;
        EXPECT_NE(during.find("tmp=session-only"), std::string::npos) << during;
    }
    // The first Host has been destroyed by now, so whatever it persisted is in the file.
    struct stat st{};
    ASSERT_EQ(::stat(cookie_file().c_str(), &st), 0) << "no " << cookie_file();
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_text(cookie_file()).find("tmp="), std::string::npos)
        << "a session cookie was stored";

    Host second(context());  // a new run: a new facility reading the same data folder
    ASSERT_TRUE(second.send(a.url("/whoami")).ok);
    // The exact match shows the second run sends the persistent cookie and nothing else.
    EXPECT_EQ(a.seen.back().headers["cookie"], "sid=abc123");
}

// ---- cancel -------------------------------------------------------------------------------------

TEST_F(HttpFacility, CancelMidRequestRejectsTheSendAndClosesTheConnection) {
    Host host(context());
    const Outcome rid = host.prepare(a.url("/hang"));
    ASSERT_TRUE(rid.ok);
    auto send = host.start("fetch_send", {{"rid", rid.payload}});
    // Waiting until the server has seen the request makes sure the cancel lands while the request
    // is in flight.
    ASSERT_TRUE(spin_until([&] { return a.seen.size() == 1; }));
    EXPECT_FALSE(send->settled);
    // The cancel call itself succeeds, while the pending send is rejected separately.
    const Outcome cancel = host.call("fetch_cancel", {{"rid", rid.payload}});
    EXPECT_TRUE(cancel.ok);
    ASSERT_TRUE(spin_until([&] { return send->settled; }));
    EXPECT_FALSE(send->ok);
    EXPECT_EQ(send->payload, "request cancelled");
    // `closed` counts the server-side disconnect, which proves the cancel dropped the connection.
    EXPECT_TRUE(spin_until([&] { return a.closed == 1; })) << "the connection stayed open";
    // Cancelling again, or a request that already ended, is harmless.
    EXPECT_TRUE(host.call("fetch_cancel", {{"rid", rid.payload}}).ok);
}

TEST_F(HttpFacility, CancelMidBodyRejectsTheWaitingReadAndClosesTheConnection) {
    Host host(context());
    // /trickle announces 100000 bytes but sends 1000 and keeps the connection open, so the head
    // arrives and the body never ends.
    const Outcome head = host.send(a.url("/trickle"));
    ASSERT_TRUE(head.ok) << head.payload.dump();
    const json rid = head.payload["rid"];
    Outcome first = host.call("fetch_read_body", {{"rid", rid}});
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(
        QByteArray::fromBase64(QByteArray::fromStdString(first.payload["data"].get<std::string>()))
            .size(),
        1000);
    EXPECT_EQ(first.payload["done"], false);
    // This read has nothing left to receive and stays pending until the body read is cancelled.
    auto waiting = host.start("fetch_read_body", {{"rid", rid}});
    spin_for(50);
    EXPECT_FALSE(waiting->settled);
    EXPECT_TRUE(host.call("fetch_cancel_body", {{"rid", rid}}).ok);
    ASSERT_TRUE(spin_until([&] { return waiting->settled; }));
    EXPECT_FALSE(waiting->ok);
    EXPECT_EQ(waiting->payload, "response body read cancelled");
    EXPECT_TRUE(spin_until([&] { return a.closed == 1; })) << "the connection stayed open";
    // A cancelled body forgets its id.
    EXPECT_FALSE(host.call("fetch_read_body", {{"rid", rid}}).ok);
}

TEST_F(HttpFacility, BadArgumentsRejectWithOneText) {
    Host host(context());
    struct Case {
        json args;
        std::string error;
    };
    const std::string url = a.url("/echo");
    // Each case fails a different check in fetch: a missing clientConfig, a missing url, a byte
    // above 255, text that is not base64, or a header value with a line break.
    const std::vector<Case> cases = {
        {json::object(), "invalid args for command `fetch`: expected `clientConfig` (object)"},
        {{{"clientConfig", {{"method", "GET"}}}},
         "invalid args for command `fetch`: expected `url` (string)"},
        {{{"clientConfig", {{"url", url}, {"data", {1, 256}}}}},
         "invalid args for command `fetch`: `data` must be base64 text, a list of bytes or null"},
        {{{"clientConfig", {{"url", url}, {"data", "not base64!"}}}},
         "invalid args for command `fetch`: `data` must be base64 text, a list of bytes or null"},
        {{{"clientConfig",
           {{"url", url}, {"headers", json::array({json::array({"X-A", "1\r\nX-Injected: 1"})})}}}},
         "invalid args for command `fetch`: header `X-A` holds a line break"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const Outcome out = host.call("fetch", c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, c.error);
    }
    // An id that fetch never issued is rejected by name.
    EXPECT_EQ(host.call("fetch_send", {{"rid", 999}}).payload, "unknown request id 999");
    // No argument failure reached the server.
    EXPECT_EQ(a.connections, 0);
}

TEST_F(HttpFacility, APreparedRequestNeverSentIsReleased) {
    // Prepared requests live 100 ms unsent. The 300 ms wait below lets the unsent one expire.
    Host host(context(), std::chrono::milliseconds(100));
    const Outcome kept = host.prepare(a.url("/echo"));
    const Outcome dropped = host.prepare(a.url("/echo"));
    ASSERT_TRUE(kept.ok && dropped.ok);
    EXPECT_TRUE(host.call("fetch_send", {{"rid", kept.payload}}).ok);
    spin_for(300);
    // The sent one lives on into its body; the unsent one is gone, without a connection.
    EXPECT_EQ(host.call("fetch_send", {{"rid", dropped.payload}}).payload,
              "unknown request id " + dropped.payload.dump());
    // The body is read with the id fetch gave, so a sent request keeps that id for its response
    // past the unsent lifetime.
    EXPECT_GT(host.read_all(kept.payload).reads, 0);
    // Only the sent request connected.
    EXPECT_EQ(a.connections, 1);
}

}  // namespace

namespace {

// A page holds a bounded number of requests; each place comes back when its request ends by a
// read to the end or a cancel, sent or not.
TEST_F(HttpFacility, APageHoldsAtMostTheBoundOfLiveRequests) {
    // Five minutes keeps unsent requests from expiring and freeing places during the test.
    Host host(context(), std::chrono::minutes(5));
    const std::string refused = "too many requests at once: at most " +
                                std::to_string(qm::kMaxLiveRequests) +
                                " may be live; finish or cancel one first";
    const Outcome hanging = host.prepare(a.url("/hang"));
    ASSERT_TRUE(hanging.ok);
    // A sent request still waiting for its answer holds a place.
    const auto waiting = host.start("fetch_send", {{"rid", hanging.payload}});
    const Outcome read_later = host.prepare(a.url("/echo"));
    ASSERT_TRUE(read_later.ok);
    // Two places are taken, so the loop fills the rest. For example, with a bound of 16 it
    // prepares 14 more, reaching 16 live requests.
    for (std::size_t i = 2; i < qm::kMaxLiveRequests; ++i)
        ASSERT_TRUE(host.prepare(a.url("/echo")).ok) << i;

    // One past the bound is refused with the fixed text.
    Outcome over = host.prepare(a.url("/echo"));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.payload, refused);

    // Read to its end, a request gives its place back.
    ASSERT_TRUE(host.call("fetch_send", {{"rid", read_later.payload}}).ok);
    (void)host.read_all(read_later.payload);
    // Exactly one place came back, so the next prepare is refused again.
    EXPECT_TRUE(host.prepare(a.url("/echo")).ok);
    EXPECT_EQ(host.prepare(a.url("/echo")).payload, refused);

    // So does a cancelled one that was still waiting for its answer.
    EXPECT_TRUE(host.call("fetch_cancel", {{"rid", hanging.payload}}).ok);
    EXPECT_TRUE(spin_until([&] { return waiting->settled; }));
    EXPECT_TRUE(host.prepare(a.url("/echo")).ok);
    EXPECT_EQ(host.prepare(a.url("/echo")).payload, refused);
    // Only the hanging request and `read_later` were sent, and none of the refused prepares
    // connected.
    EXPECT_EQ(a.connections, 2) << "a refused request made a connection";
}

}  // namespace
