#pragma once
// The HTTP facility's cookie jar. Browsers keep persistent cookies across runs and drop session
// cookies when they end; the jar does the same. Its file holds one Set-Cookie form per line, the
// persistent cookies that have not expired, and is written (mode 0600, atomically) whenever that
// set changes. Without a file the jar lives in memory only. GUI thread only.

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

#include <filesystem>
#include <optional>

namespace qm {

class PersistentCookieJar : public QNetworkCookieJar {
public:
    // Reads the cookies of `file` that are persistent and not yet expired; a missing or
    // unreadable file is an empty jar.
    explicit PersistentCookieJar(std::optional<std::filesystem::path> file);

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;

    // Writes the file when the persistent cookies differ from what it holds; a failure is
    // logged and tried again at the next change.
    void save_if_changed();

private:
    QByteArray persistent_form() const;
    void load();

    std::optional<std::filesystem::path> file_;
    QByteArray saved_;
};

}  // namespace qm
