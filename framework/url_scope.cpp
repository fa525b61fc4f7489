/*
 * Parses URL allow-list patterns into scheme, host, subdomain flag and port, and matches URLs
 * against them. Any bad pattern fails the whole parse; an empty list yields a scope that allows
 * nothing.
 */
#include "framework/url_scope.h"

#include <QUrl>

namespace qm {
namespace {

int default_port(const std::string& scheme) {
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    return -1;
}

std::string normalise_host(const QString& host) {
    std::string h = host.toLower().toStdString();
    if (!h.empty() && h.back() == '.') h.pop_back();  // "example.com." names example.com
    return h;
}

}  // namespace

Result<UrlScope> UrlScope::parse(const std::vector<std::string>& patterns) {
    UrlScope scope;
    for (const auto& text : patterns) {
        std::string t = text;
        if (!t.ends_with("/**")) return fail("invalid url pattern: " + text);
        t.resize(t.size() - 3);
        Pattern p;
        const size_t sep = t.find("://");
        if (sep == std::string::npos) return fail("invalid url pattern: " + text);
        p.scheme = t.substr(0, sep);
        std::string authority = t.substr(sep + 3);
        if (authority.starts_with("*.")) {
            p.subdomains = true;
            authority = authority.substr(2);
        }
        // The authority is parsed as a URL with path "/", so a pattern with a path, user info or a
        // scheme other than lower-case http or https is refused.
        const QUrl u(QString::fromStdString(p.scheme + "://" + authority + "/"), QUrl::StrictMode);
        if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty() || u.path() != "/" ||
            (p.scheme != "http" && p.scheme != "https"))
            return fail("invalid url pattern: " + text);
        p.host = normalise_host(u.host());
        p.port = u.port(default_port(p.scheme));
        scope.patterns_.push_back(std::move(p));
    }
    return scope;
}

bool UrlScope::allows(std::string_view url) const {
    const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                 QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const std::string scheme = u.scheme().toLower().toStdString();
    const std::string host = normalise_host(u.host());
    const int port = u.port(default_port(scheme));
    for (const auto& p : patterns_) {
        if (p.scheme != scheme || p.port != port) continue;
        if (p.subdomains) {
            // The host must be longer than the pattern's by at least a dot and a label:
            // "a.example.com" passes, "example.com" and "badexample.com" do not.
            if (host.size() > p.host.size() + 1 && host.ends_with("." + p.host)) return true;
        } else if (host == p.host) {
            return true;
        }
    }
    return false;
}

Status UrlScope::check(std::string_view url) const {
    if (allows(url)) return {};
    return fail("url not allowed on the configured scope: " + std::string(url));
}

}  // namespace qm
