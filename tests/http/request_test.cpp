// Reading fetch's arguments and rewriting a request for a redirect, as plain values.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/args.h"
#include "framework/http/request.h"

namespace {

using nlohmann::json;

// Byte lists are parsed from text, as the bridge's arguments are: a JSON number written as 255
// is unsigned there.
json config(json fields) { return {{"clientConfig", std::move(fields)}}; }

// Gathers only the names, in list order and with repeats kept, so the tests can check both the
// order of headers and duplicates such as the two `X-B` entries.
std::vector<std::string> header_names(const qm::HeaderList& headers) {
    std::vector<std::string> out;
    for (const auto& [name, value] : headers) out.push_back(name.toStdString());
    return out;
}

// Each row puts its fields under `clientConfig` and gives the request expected back; the first row
// shows the defaults: method GET, no headers, no body, time-out 0 and 20 redirections.
TEST(FetchArgs, AcceptedConfigurations) {
    // The body and `has_body` are checked apart because an empty `data` string still counts as a
    // body, while an absent or null one does not.
    struct Row {
        const char* name;
        json fields;
        const char* method;
        std::vector<std::string> headers;
        // The expected bodies are built with an explicit length of 3 because the C-string
        // constructor would stop at the first zero byte.
        QByteArray body;
        bool has_body;
        // Absent or null gives 0; a fraction is cut toward zero (1500.9 gives 1500), and 1e12 is
        // held at 2147483647, the largest `int`.
        int connect_timeout_ms;
        // Absent or null gives 20, 0 is kept as 0, and 5000 is held at 1000.
        int max_redirections;
    };
    const Row rows[] = {
        {"defaults", {{"url", "https://a.test/x"}}, "GET", {}, {}, false, 0, 20},
        {"null fields are absent",
         {{"url", "https://a.test/x"},
          {"headers", nullptr},
          {"data", nullptr},
          {"connectTimeout", nullptr},
          {"maxRedirections", nullptr}},
         "GET",
         {},
         {},
         false,
         0,
         20},
        {"method and headers in order",
         {{"url", "https://a.test/x"},
          {"method", "PATCH"},
          {"headers",
           json::array({json::array({"X-B", "2"}), json::array({"Content-Type", "text/plain"}),
                        json::array({"X-B", "3"})})}},
         "PATCH",
         {"X-B", "Content-Type", "X-B"},
         {},
         false,
         0,
         20},
        {"base64 body",
         {{"url", "https://a.test/x"}, {"method", "POST"}, {"data", "AP8A"}},
         "POST",
         {},
         QByteArray("\x00\xff\x00", 3),
         true,
         0,
         20},
        {"byte list body",
         {{"url", "u"}, {"data", json::parse("[0, 10, 255]")}},
         "GET",
         {},
         QByteArray("\x00\n\xff", 3),
         true,
         0,
         20},
        {"empty body is a body", {{"url", "u"}, {"data", ""}}, "GET", {}, {}, true, 0, 20},
        {"fractional time-out",
         {{"url", "u"}, {"connectTimeout", 1500.9}},
         "GET",
         {},
         {},
         false,
         1500,
         20},
        {"huge time-out is capped",
         {{"url", "u"}, {"connectTimeout", 1e12}},
         "GET",
         {},
         {},
         false,
         2147483647,
         20},
        {"no redirections", {{"url", "u"}, {"maxRedirections", 0}}, "GET", {}, {}, false, 0, 0},
        {"redirections are capped",
         {{"url", "u"}, {"maxRedirections", 5000}},
         "GET",
         {},
         {},
         false,
         0,
         1000},
    };
    // A row that throws is recorded as a failure and the loop moves on, so one bad row does not
    // hide the rest.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared outside the `try` so it stays in scope for the checks after it.
        qm::FetchConfig cfg;
        try {
            cfg = qm::read_fetch_args(config(r.fields));
        } catch (const qm::ArgsError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // The URL text is kept exactly as given, even a bare "u" that is no full address.
        EXPECT_EQ(cfg.url, r.fields["url"].get<std::string>());
        // `read_fetch_args` leaves `request.url` empty and keeps only the raw text in `cfg.url`,
        // so no parsed URL exists before the allow-list has checked that text.
        EXPECT_TRUE(cfg.request.url.isEmpty()) << "parsed before the allow-list saw it";
        EXPECT_EQ(cfg.request.method, r.method);
        EXPECT_EQ(header_names(cfg.request.headers), r.headers);
        EXPECT_EQ(cfg.request.body, r.body);
        EXPECT_EQ(cfg.request.has_body, r.has_body);
        EXPECT_EQ(cfg.connect_timeout_ms, r.connect_timeout_ms);
        EXPECT_EQ(cfg.max_redirections, r.max_redirections);
    }
}

// Spaces inside a value and an empty value are both passed through as given, and an empty value
// does not drop its header.
TEST(FetchArgs, HeaderValuesArePassedAsGiven) {
    const auto cfg = qm::read_fetch_args(config(
        {{"url", "u"},
         {"headers",
          json::array({json::array({"Authorization", "Bearer a b"}), json::array({"X-E", ""})})}}));
    ASSERT_EQ(cfg.request.headers.size(), 2);
    EXPECT_EQ(cfg.request.headers[0].second, "Bearer a b");
    EXPECT_EQ(cfg.request.headers[1].second, "");
}

// Every refusal must throw `ArgsError` whose text is `args_error_text("fetch", {}, reason)`, so
// only the reason differs from row to row.
TEST(FetchArgs, RefusedConfigurations) {
    struct Row {
        json args;
        const char* reason;
    };
    // The rows hold `c_str()` pointers into these strings, so the strings are declared first and
    // must outlive `rows`.
    const std::string bytes = "`data` must be base64 text, a list of bytes or null";
    const std::string pairs = "`headers` must be a list of [name, value] pairs";
    const std::string method = "`method` must be a non-empty string";
    // A CR LF inside the method gets the same reason as an empty one; a pair with one or three
    // items or a non-string value breaks the pair rule; a zero byte in a value is reported as a
    // line break too; and list items must be whole numbers from 0 to 255.
    const std::vector<Row> rows = {
        {json::object(), "expected `clientConfig` (object)"},
        {{{"clientConfig", "https://a.test/"}}, "expected `clientConfig` (object)"},
        {config({{"url", 7}}), "expected `url` (string)"},
        {config({{"url", "u"}, {"method", ""}}), method.c_str()},
        {config({{"url", "u"}, {"method", 1}}), method.c_str()},
        {config({{"url", "u"}, {"method", "GET\r\nX: 1"}}), method.c_str()},
        {config({{"url", "u"},
                 {"headers", json::array({json::array({"X-A", "1"}), json::array({"X-B"})})}}),
         pairs.c_str()},
        {config({{"url", "u"}, {"headers", json::array({json::array({"X-A", 1})})}}),
         pairs.c_str()},
        {config({{"url", "u"}, {"headers", json::array({json::array({"X-A", "1", "2"})})}}),
         pairs.c_str()},
        {config(
             {{"url", "u"},
              {"headers", json::array({json::array({"X-A", "1"}), json::array({"X-B", "a\nb"})})}}),
         "header `X-B` holds a line break"},
        {config({{"url", "u"}, {"headers", json::array({json::array({"X-A\r", "1"})})}}),
         "header `X-A\r` holds a line break"},
        {config({{"url", "u"},
                 {"headers", json::array({json::array({"X-A", std::string("a\0b", 3)})})}}),
         "header `X-A` holds a line break"},
        {config({{"url", "u"}, {"data", json::parse("[1, 256]")}}), bytes.c_str()},
        {config({{"url", "u"}, {"data", json::parse("[-1]")}}), bytes.c_str()},
        {config({{"url", "u"}, {"data", json::parse("[1.5]")}}), bytes.c_str()},
        {config({{"url", "u"}, {"data", "not base64!"}}), bytes.c_str()},
        {config({{"url", "u"}, {"data", json::object({{"a", 1}})}}), bytes.c_str()},
        {config({{"url", "u"}, {"connectTimeout", -1}}),
         "`connectTimeout` must be a number of milliseconds"},
        {config({{"url", "u"}, {"connectTimeout", "10"}}),
         "`connectTimeout` must be a number of milliseconds"},
        {config({{"url", "u"}, {"maxRedirections", -1}}),
         "`maxRedirections` must be a non-negative integer"},
        {config({{"url", "u"}, {"maxRedirections", 1.5}}),
         "`maxRedirections` must be a non-negative integer"},
    };
    for (const auto& r : rows) {
        // The whole argument object is printed into the trace, since the rows carry no names.
        SCOPED_TRACE(r.args.dump());
        try {
            (void)qm::read_fetch_args(r.args);
            // Reaching this line means the call returned, so the arguments were wrongly accepted;
            // an exception other than `ArgsError` escapes and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const qm::ArgsError& e) {
            EXPECT_EQ(e.what(), qm::args_error_text("fetch", {}, r.reason));
        }
    }
}

// What a browser does not let a page set, in any letter case; and the names next to them that
// a page may set.
TEST(FetchArgs, HeadersABrowserForbidsAreRefusedAndTheirNeighboursPass) {
    // `refused` says whether the pair must make `read_fetch_args` throw.
    struct Row {
        const char* name;
        const char* value;
        bool refused;
    };
    // Names are matched in any letter case; any name starting with `Proxy-` or `Sec-` is refused,
    // even `Proxy-` alone, while `Proxy`, `Sec` and `X-Sec-Token` pass; the method-override names
    // are refused only for the values shown (TRACE, a list holding connect, " Track " with
    // spaces), while PATCH and TRACEY pass.
    const Row rows[] = {
        {"Accept-Charset", "utf-8", true},
        {"Accept-Encoding", "gzip", true},
        {"Access-Control-Request-Headers", "x-a", true},
        {"Access-Control-Request-Method", "PUT", true},
        {"Connection", "close", true},
        {"Content-Length", "0", true},
        {"Cookie", "session=1", true},
        {"Cookie2", "$Version=1", true},
        {"Date", "Thu, 01 Jan 1970 00:00:00 GMT", true},
        {"DNT", "1", true},
        {"Expect", "100-continue", true},
        {"Host", "evil.test", true},
        {"Keep-Alive", "timeout=5", true},
        {"Origin", "https://evil.test", true},
        {"Referer", "https://evil.test/", true},
        {"Set-Cookie", "a=1", true},
        {"TE", "trailers", true},
        {"Trailer", "X-A", true},
        {"Transfer-Encoding", "chunked", true},
        {"Upgrade", "websocket", true},
        {"Via", "1.1 proxy", true},
        {"HOST", "evil.test", true},
        {"transfer-encoding", "chunked", true},
        {"Proxy-Authorization", "Basic eDp5", true},
        {"proxy-connection", "keep-alive", true},
        {"Proxy-", "x", true},
        {"Sec-Fetch-Site", "same-origin", true},
        {"SEC-WebSocket-Key", "x", true},
        {"X-HTTP-Method-Override", "TRACE", true},
        {"X-HTTP-Method", "get, connect", true},
        {"x-method-override", " Track ", true},
        // Allowed: a page sets these in a browser too.
        {"Authorization", "Bearer t", false},
        {"Content-Type", "application/json", false},
        {"Accept", "*/*", false},
        {"Accept-Language", "zh-CN", false},
        {"Content-Language", "zh", false},
        {"X-Requested-With", "XMLHttpRequest", false},
        {"Hosts", "x", false},
        {"X-Host", "x", false},
        {"Cookies", "x", false},
        {"Proxy", "x", false},
        {"Sec", "x", false},
        {"X-Sec-Token", "x", false},
        {"X-HTTP-Method-Override", "PATCH", false},
        {"X-Method-Override", "TRACEY", false},
    };
    // `X-Ok` goes first in every case, so a refusal has to come from the second pair, and an
    // accepted list must keep both pairs in order.
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + ": " + r.value);
        const json args =
            config({{"url", "https://a.test/"},
                    {"headers",
                     json::array({json::array({"X-Ok", "1"}), json::array({r.name, r.value})})}});
        try {
            const auto cfg = qm::read_fetch_args(args);
            EXPECT_FALSE(r.refused) << "accepted";
            // An accepted name comes back with its letter case unchanged.
            EXPECT_EQ(header_names(cfg.request.headers),
                      (std::vector<std::string>{"X-Ok", r.name}));
        } catch (const qm::ArgsError& e) {
            EXPECT_TRUE(r.refused) << e.what();
            // The message names the header as the page wrote it, in its own letter case (for
            // example `HOST`).
            EXPECT_EQ(e.what(),
                      qm::args_error_text("fetch", {},
                                          "header `" + std::string(r.name) +
                                              "` is forbidden: browsers do not let a page set it"));
        }
    }
}

// Only 301, 302, 303, 307 and 308 count; 300, 304, 305 and 306 are 3xx answers that are not
// followed.
TEST(Redirects, FollowedStatuses) {
    for (int status : {301, 302, 303, 307, 308}) EXPECT_TRUE(qm::is_redirect(status)) << status;
    for (int status : {200, 300, 304, 305, 306, 309, 400})
        EXPECT_FALSE(qm::is_redirect(status)) << status;
}

// An absolute path replaces both path and query, a relative one replaces the last segment, `../`
// climbs one level, `//host` keeps the scheme but takes the new host and drops the port 8443, and
// a full URL replaces everything.
TEST(Redirects, TargetIsResolvedAgainstTheUrlThatAnswered) {
    struct Row {
        const char* from;
        const char* location;
        const char* target;
    };
    const Row rows[] = {
        {"https://a.test/p/q?x=1", "/r", "https://a.test/r"},
        {"https://a.test/p/q", "s?y=2", "https://a.test/p/s?y=2"},
        {"https://a.test/p/q", "../t", "https://a.test/t"},
        {"https://a.test:8443/p", "//b.test/u", "https://b.test/u"},
        {"http://a.test/p", "https://c.test/v", "https://c.test/v"},
        {"https://a.test/p", "/%E4%B8%AD", "https://a.test/%E4%B8%AD"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.location);
        // Compared in fully encoded form, so the percent escapes must stay escapes and not turn
        // into decoded characters.
        EXPECT_EQ(qm::redirect_target(QUrl(r.from), r.location).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(r.target));
    }
}

// Port 443 under https and port 80 under http count the same as no port; scheme and host compare
// without regard to case; a subdomain is another origin, and so is port 443 under http.
TEST(Redirects, OriginsCompareSchemeHostAndEffectivePort) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"https://a.test/x", "https://a.test/y?z", true},
        {"https://a.test/", "https://a.test:443/", true},
        {"http://a.test/", "http://a.test:80/", true},
        {"https://A.Test/", "HTTPS://a.test/", true},
        {"http://a.test/", "https://a.test/", false},
        {"https://a.test/", "https://a.test:8443/", false},
        {"https://a.test/", "https://b.a.test/", false},
        {"http://a.test:443/", "https://a.test/", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " vs " + r.b);
        EXPECT_EQ(qm::same_origin(QUrl(r.a), QUrl(r.b)), r.same);
        // Checked both ways round, so `same_origin` must give the same answer whatever the order.
        EXPECT_EQ(qm::same_origin(QUrl(r.b), QUrl(r.a)), r.same);
    }
}

TEST(Redirects, RequestIsRewrittenAsBrowsersDo) {
    // `COOKIE` and `content-length` are written in other cases, so the rewrite has to match header
    // names without regard to case.
    const qm::HeaderList all = {{"Authorization", "Bearer t"},  {"COOKIE", "a=1"},
                                {"Content-Type", "text/plain"}, {"content-length", "3"},
                                {"Content-Encoding", "gzip"},   {"Content-Language", "zh"},
                                {"Content-Location", "/c"},     {"X-Trace", "7"}};
    const std::vector<std::string> credentials = {"Authorization", "COOKIE"};
    const std::vector<std::string> content = {"Content-Type", "content-length", "Content-Encoding",
                                              "Content-Language", "Content-Location"};
    // Keeps the names from `all` that are not in `gone`, in their first order; an exact string
    // match is enough because the names in `gone` are copied from `all`.
    const auto without = [&](const std::vector<std::string>& gone) {
        std::vector<std::string> out;
        for (const auto& name : header_names(all))
            if (std::find(gone.begin(), gone.end(), name) == gone.end()) out.push_back(name);
        return out;
    };
    // The names dropped when both the credentials and the body go.
    std::vector<std::string> neither = credentials;
    neither.insert(neither.end(), content.begin(), content.end());

    struct Row {
        const char* name;
        const char* method;
        int status;
        const char* target;
        const char* method_after;
        bool body_kept;
        std::vector<std::string> headers_after;
    };
    // 307 and 308 keep the method and body; another origin drops `Authorization` and `Cookie`; 303
    // turns any method but HEAD into GET; 301 and 302 turn only POST into GET; a GET or PUT keeps
    // its body; and the lower-case "post" is not taken as POST.
    const std::vector<Row> rows = {
        {"307 keeps everything on its origin", "POST", 307, "https://a.test/n", "POST", true,
         header_names(all)},
        {"308 to another origin drops credentials", "PUT", 308, "https://b.test/n", "PUT", true,
         without(credentials)},
        {"another port is another origin", "GET", 302, "https://a.test:8443/n", "GET", true,
         without(credentials)},
        {"303 after POST becomes GET", "POST", 303, "https://a.test/n", "GET", false,
         without(content)},
        {"303 after PUT becomes GET", "PUT", 303, "https://a.test/n", "GET", false,
         without(content)},
        {"303 after HEAD stays HEAD", "HEAD", 303, "https://a.test/n", "HEAD", true,
         header_names(all)},
        {"301 after POST becomes GET", "POST", 301, "https://a.test/n", "GET", false,
         without(content)},
        {"302 after POST to another origin", "POST", 302, "https://b.test/n", "GET", false,
         without(neither)},
        {"301 after PUT stays PUT", "PUT", 301, "https://a.test/n", "PUT", true, header_names(all)},
        {"methods compare exactly", "post", 302, "https://a.test/n", "post", true,
         header_names(all)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        qm::HttpRequest before;
        before.method = r.method;
        before.url = QUrl("https://a.test/start");
        before.headers = all;
        before.body = "abc";
        before.has_body = true;
        const qm::HttpRequest after = qm::redirected(before, QUrl(r.target), r.status);
        EXPECT_EQ(after.url, QUrl(r.target));
        EXPECT_EQ(after.method, r.method_after);
        EXPECT_EQ(after.body, r.body_kept ? QByteArray("abc") : QByteArray());
        EXPECT_EQ(after.has_body, r.body_kept);
        EXPECT_EQ(header_names(after.headers), r.headers_after);
    }
}

}  // namespace
