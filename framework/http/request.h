#pragma once
// The HTTP facility's requests as plain values: reading fetch's arguments, and what a redirect
// makes of a request. No network, any thread.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <string>
#include <utility>

namespace qm {

inline constexpr int kDefaultRedirections = 20;

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One hop's request line, headers and body.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers;
    QByteArray body;
    // A body was given (an empty one too); methods that carry one always send it.
    bool has_body = false;
};

// What fetch's arguments ask for. `request.url` stays empty: the page's URL text is checked
// against the allow-list before it is parsed.
struct FetchConfig {
    HttpRequest request;
    std::string url;
    int connect_timeout_ms = 0;  // 0: none
    int max_redirections = kDefaultRedirections;
};

// Reads {clientConfig: {method?, url, headers?, data?, connectTimeout?, maxRedirections?}}.
// `data` is base64 text or a list of bytes. A refused argument throws ArgsError naming fetch.
FetchConfig read_fetch_args(const nlohmann::json& args);

// The status codes that are followed as redirects.
bool is_redirect(int status);

// Scheme, host and port (the scheme's default when none is given) agree.
bool same_origin(const QUrl& a, const QUrl& b);

// The URL a redirect goes to: `location` resolved against the URL that answered.
QUrl redirect_target(const QUrl& from, const QByteArray& location);

// The request a `status` redirect from `from` to `target` sends, as browsers do: 303 (except
// after HEAD), and 301/302 after a POST, become a GET without body or content headers; the
// Authorization and Cookie headers stay with their origin.
HttpRequest redirected(HttpRequest request, const QUrl& target, int status);

}  // namespace qm
