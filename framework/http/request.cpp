/*
 * Turns fetch's JSON arguments into an HttpRequest and works out what each redirect hop sends.
 * read_fetch_args checks each field through Args, whose reject throws, and hands the nested values
 * to read_headers and read_body. Headers must pass the browser's forbidden-header rules. For a
 * redirect the caller checks is_redirect, resolves the Location with redirect_target, and passes
 * the previous request to redirected. redirected strips credentials across origins and turns some
 * methods into GET.
 */
#include "framework/http/request.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "framework/args.h"

namespace qm {
namespace {

// CR, LF or NUL would let a value end its header line and start another. The three-character view
// is needed because a plain literal would stop at the NUL.
bool header_text_ok(const std::string& s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// Without an explicit port the scheme's default stands in, so an http URL with no port and one
// naming port 80 compare equal. Other schemes give -1 on both sides.
int effective_port(const QUrl& u) {
    const QString scheme = u.scheme().toLower();
    return u.port(scheme == "https" ? 443 : scheme == "http" ? 80 : -1);
}

// The request headers a browser does not let a page set: the network stack writes them, or
// they carry the user's credentials or the page's origin (the Fetch standard's list, in
// lower case).
constexpr std::array<std::string_view, 21> kForbiddenHeaders = {"accept-charset",
                                                                "accept-encoding",
                                                                "access-control-request-headers",
                                                                "access-control-request-method",
                                                                "connection",
                                                                "content-length",
                                                                "cookie",
                                                                "cookie2",
                                                                "date",
                                                                "dnt",
                                                                "expect",
                                                                "host",
                                                                "keep-alive",
                                                                "origin",
                                                                "referer",
                                                                "set-cookie",
                                                                "te",
                                                                "trailer",
                                                                "transfer-encoding",
                                                                "upgrade",
                                                                "via"};
constexpr std::array<std::string_view, 2> kForbiddenPrefixes = {"proxy-", "sec-"};
// These ask a server to take the request for another method; a browser refuses them when
// they name a method it refuses.
constexpr std::array<std::string_view, 3> kMethodOverrides = {
    "x-http-method", "x-http-method-override", "x-method-override"};
constexpr std::array<std::string_view, 3> kForbiddenMethods = {"connect", "trace", "track"};

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view blanks = " \t";
    const auto first = s.find_first_not_of(blanks);
    // Empty or all-blank input gives an empty view: in " , x" the first piece " " becomes "".
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Any of the comma-separated methods of an override header's value is one a browser refuses.
bool names_forbidden_method(std::string_view value) {
    // Example: "get, Trace" gives "get", which does not match, then " Trace" becomes "trace",
    // which matches, so the result is true. An empty value yields one empty method, which matches
    // nothing.
    while (true) {
        const auto comma = value.find(',');
        const std::string method = ascii_lower(trimmed(value.substr(0, comma)));
        if (std::ranges::find(kForbiddenMethods, method) != kForbiddenMethods.end()) return true;
        if (comma == std::string_view::npos) return false;
        value.remove_prefix(comma + 1);
    }
}

// Names are compared in lower case. An override header is refused only for its value, so
// X-HTTP-Method-Override: PATCH passes.
bool forbidden_header(std::string_view name, std::string_view value) {
    const std::string lower = ascii_lower(name);
    if (std::ranges::find(kForbiddenHeaders, lower) != kForbiddenHeaders.end()) return true;
    if (std::ranges::any_of(kForbiddenPrefixes,
                            [&](std::string_view p) { return lower.starts_with(p); }))
        return true;
    return std::ranges::find(kMethodOverrides, lower) != kMethodOverrides.end() &&
           names_forbidden_method(value);
}

HeaderList read_headers(const Args& args, const nlohmann::json& headers) {
    constexpr std::string_view shape = "`headers` must be a list of [name, value] pairs";
    if (!headers.is_array()) args.reject(shape);
    HeaderList out;
    // Repeated names are kept, in the order given.
    for (const auto& pair : headers) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            args.reject(shape);
        const std::string name = pair[0].get<std::string>();
        const std::string value = pair[1].get<std::string>();
        // An empty name is refused too.
        if (name.empty() || !header_text_ok(name) || !header_text_ok(value))
            args.reject("header `" + name + "` holds a line break");
        if (forbidden_header(name, value))
            args.reject("header `" + name + "` is forbidden: browsers do not let a page set it");
        out.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    }
    return out;
}

// Base64 text (what the page sends: four characters for three bytes of the bridge's message
// limit) or a list of bytes.
QByteArray read_body(const Args& args, const nlohmann::json& data) {
    constexpr std::string_view bytes = "`data` must be base64 text, a list of bytes or null";
    if (data.is_string()) {
        const auto text = QByteArray::fromStdString(data.get<std::string>());
        auto decoded =
            QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) args.reject(bytes);
        return std::move(*decoded);
    }
    if (!data.is_array()) args.reject(bytes);
    QByteArray body;
    // Reserving by element count is exact, because every accepted element is one byte.
    body.reserve(static_cast<qsizetype>(data.size()));
    for (const auto& b : data) {
        // Negative and fractional numbers are not unsigned, so only whole numbers 0 to 255 pass.
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) args.reject(bytes);
        body.append(static_cast<char>(b.get<std::uint64_t>()));
    }
    return body;
}

bool named(const QByteArray& name, std::initializer_list<const char*> names) {
    const QByteArray lower = name.toLower();
    return std::ranges::any_of(names, [&](const char* n) { return lower == n; });
}

}  // namespace

// Fields are checked in this order, so the first bad one is the one reported.
FetchConfig read_fetch_args(const nlohmann::json& json) {
    const Args args(std::string("fetch"), json);
    auto cfg = args.object("clientConfig");
    if (!cfg) args.reject("expected `clientConfig` (object)");
    auto url = cfg->get<std::string>("url");
    if (!url) args.reject("expected `url` (string)");
    FetchConfig out;
    out.url = std::move(*url);
    // has followed by get tells an absent method, which stays GET, from one of the wrong type.
    if (cfg->has("method")) {
        auto m = cfg->get<std::string>("method");
        if (!m || m->empty() || !header_text_ok(*m))
            args.reject("`method` must be a non-empty string");
        out.request.method = QByteArray::fromStdString(*m);
    }
    if (const auto headers = cfg->optional<nlohmann::json>("headers"))
        out.request.headers = read_headers(args, *headers);
    if (const auto data = cfg->optional<nlohmann::json>("data")) {
        out.request.body = read_body(args, *data);
        // has_body marks that data was given, even when it decodes to nothing.
        out.request.has_body = true;
    }
    if (cfg->has("connectTimeout")) {
        auto ms = cfg->get<double>("connectTimeout");
        if (!ms || *ms < 0) args.reject("`connectTimeout` must be a number of milliseconds");
        // The value is capped before the cast so large values cannot overflow int. Fractions are
        // truncated, so 1.9 gives 1.
        out.connect_timeout_ms = static_cast<int>(std::min(*ms, 2147483647.0));
    }
    if (cfg->has("maxRedirections")) {
        auto n = cfg->get<std::int64_t>("maxRedirections");
        if (!n || *n < 0) args.reject("`maxRedirections` must be a non-negative integer");
        // Values above 1000 are capped: 5000 becomes 1000.
        out.max_redirections = static_cast<int>(std::min<std::int64_t>(*n, 1000));
    }
    return out;
}

bool is_redirect(int status) {
    // 304 and the other 3xx codes are not followed, so they reach the caller as answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool same_origin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effective_port(a) == effective_port(b);
}

QUrl redirect_target(const QUrl& from, const QByteArray& location) {
    // A relative Location such as "../b" resolves against the URL that answered; an absolute one
    // replaces it.
    return from.resolved(QUrl(QString::fromUtf8(location)));
}

HttpRequest redirected(HttpRequest r, const QUrl& target, int status) {
    // A hop to another scheme, host or port drops Authorization and Cookie. Since r carries on,
    // they stay dropped for every later hop.
    if (!same_origin(r.url, target))
        r.headers.removeIf(
            [](const auto& h) { return named(h.first, {"authorization", "cookie"}); });
    // Example: POST with 302 becomes GET without a body. PUT with 302 keeps its method and body.
    // HEAD with 303 stays HEAD. 307 and 308 never change the method.
    if ((status == 303 && r.method != "HEAD") ||
        ((status == 301 || status == 302) && r.method == "POST")) {
        r.method = "GET";
        r.body.clear();
        r.has_body = false;
        // These headers described the body that was dropped, so they go with it.
        r.headers.removeIf([](const auto& h) {
            return named(h.first, {"content-type", "content-length", "content-encoding",
                                   "content-language", "content-location"});
        });
    }
    r.url = target;
    return r;
}

}  // namespace qm
