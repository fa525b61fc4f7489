/*
 * Keeps the jar's file in step with its persistent cookies. The constructor loads the file. Each
 * cookie update from a response goes through setCookiesFromUrl and then save_if_changed, which
 * compares the serialized set with saved_, so an unchanged set costs no write.
 */
#include "framework/http/cookie_jar.h"

#include <QDateTime>
#include <QFile>

#include <string_view>
#include <system_error>
#include <utility>

#include "base/files.h"
#include "base/log.h"

namespace qm {
namespace {

constexpr std::string_view kTarget = "framework::http";

}  // namespace

PersistentCookieJar::PersistentCookieJar(std::optional<std::filesystem::path> file)
    : file_(std::move(file)) {
    load();
}

bool PersistentCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    // The save runs even when the base class added nothing, because persistent_form also drops
    // cookies that have expired since the last save, so the file can shrink.
    save_if_changed();
    return added;
}

void PersistentCookieJar::save_if_changed() {
    if (!file_) return;
    const QByteArray now = persistent_form();
    // saved_ moves only after a successful write, so a failed write leaves it behind and the next
    // call tries again.
    if (now == saved_) return;
    if (auto ok = write_file_atomically(*file_, std::string_view(now.data(), now.size())); !ok) {
        log::warn(kTarget, "无法保存 Cookie: {}", ok.error().message);
        return;
    }
    std::error_code ec;  // an older file may have been wider
    std::filesystem::permissions(*file_, kPrivateFile, ec);
    saved_ = now;
}

QByteArray PersistentCookieJar::persistent_form() const {
    QByteArray out;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& c : allCookies()) {
        // Session cookies and expired ones are left out, so the file never brings back a cookie a
        // browser would have dropped.
        if (c.isSessionCookie() || c.expirationDate() <= now) continue;
        out += c.toRawForm(QNetworkCookie::Full);
        out += '\n';
    }
    return out;
}

void PersistentCookieJar::load() {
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
    // saved_ comes from the loaded set, not from the file's bytes, so a file that still holds
    // expired or session lines differs and is rewritten at the next save.
    saved_ = persistent_form();
}

}  // namespace qm
