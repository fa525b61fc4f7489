// The cookie jar on its own: what reaches its file, what comes back from it at the next start,
// and when the file is written.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/http/cookie_jar.h"

namespace {

namespace fs = std::filesystem;

// Every helper defaults to this site. Its https scheme is what lets the Secure cookie row reach a
// URL on this host.
const QUrl kSite("https://a.test/");

// Each test gets its own folder, and everything in it is removed when the object goes. The
// error_code overload of remove_all keeps a failed removal from throwing out of the destructor.
struct TempDir {
    TempDir() {
        // mkdtemp swaps the trailing X's for a unique name by writing into this buffer, so the
        // string must be a writable copy.
        std::string tmpl = (fs::temp_directory_path() / "quenmar-jar-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        // Removes the cookie file together with any folder a test created under the root.
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A missing or unreadable file yields empty text. Checks for an absent name then still come out as
// npos.
std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is flushed and closed at the end of this statement, so the text is on disk
// before the next line runs.
void write_text(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Sets each line as a Set-Cookie header of `url` would.
void set(qm::PersistentCookieJar& jar, const std::vector<std::string>& lines,
         const QUrl& url = kSite) {
    // Each string is parsed and handed over separately, just as separate headers would arrive, so
    // later lines act on what earlier ones set.
    for (const auto& line : lines)
        jar.setCookiesFromUrl(QNetworkCookie::parseCookies(QByteArray::fromStdString(line)), url);
}

// "name=value" of the cookies the jar sends to `url`, in its order.
std::vector<std::string> sent(const qm::PersistentCookieJar& jar, const QUrl& url = kSite) {
    // The order matches cookiesForUrl, which the table's expectations rely on when they list more
    // than one name.
    std::vector<std::string> out;
    for (const auto& c : jar.cookiesForUrl(url))
        out.push_back(c.name().toStdString() + "=" + c.value().toStdString());
    return out;
}

// Formats a UTC time `seconds_from_now` away in the cookie date form. A negative argument gives a
// date already past, as the load test needs.
std::string http_date(qint64 seconds_from_now) {
    return QDateTime::currentDateTimeUtc()
        .addSecs(seconds_from_now)
        .toString(QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toStdString();
}

// Each row sets cookies through one jar, lets it go, then opens a second jar on the same file.
// Only what the first jar persisted can show up in the second.
TEST(CookieJar, WhatTheNextStartFinds) {
    struct Row {
        const char* name;
        std::vector<std::string> set;
        QUrl asked;
        std::vector<std::string> after_restart;
    };
    const std::vector<Row> rows = {
        {"a persistent cookie stays", {"sid=abc; Max-Age=3600"}, kSite, {"sid=abc"}},
        {"a session cookie goes", {"tmp=1"}, kSite, {}},
        {"only the persistent one of two stays",
         {"tmp=1", "sid=abc; Max-Age=3600"},
         kSite,
         {"sid=abc"}},
        {"an expiry date in the future is persistent",
         {"sid=abc; Expires=" + http_date(3600)},
         kSite,
         {"sid=abc"}},
        {"the last value wins", {"sid=1; Max-Age=3600", "sid=2; Max-Age=3600"}, kSite, {"sid=2"}},
        {"an expired cookie removes the one it names",
         {"sid=abc; Max-Age=3600", "sid=; Max-Age=0"},
         kSite,
         {}},
        {"a session cookie replaces a persistent one of the same name",
         {"sid=abc; Max-Age=3600", "sid=xyz"},
         kSite,
         {}},
        {"its path is kept",
         {"p=1; Path=/deep; Max-Age=3600"},
         QUrl("https://a.test/deep/x"),
         {"p=1"}},
        {"a path cookie stays out of other paths", {"p=1; Path=/deep; Max-Age=3600"}, kSite, {}},
        {"a secure cookie stays off plain http",
         {"s=1; Secure; Max-Age=3600"},
         QUrl("http://a.test/"),
         {}},
        {"its domain is kept",
         {"d=1; Domain=a.test; Max-Age=3600"},
         QUrl("https://www.a.test/"),
         {"d=1"}},
        {"a host-only cookie stays off subdomains",
         {"h=1; Max-Age=3600"},
         QUrl("https://www.a.test/"),
         {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh folder per row keeps one row's file from leaking into the next.
        TempDir tmp;
        const fs::path file = tmp.path / ".cookies";
        {
            // The inner block ends this jar before `next` is made. The file must already hold the
            // persistent set by then.
            qm::PersistentCookieJar jar(file);
            set(jar, r.set);
        }
        // `next` is const and only queried, so anything it sends came from loading the file at
        // construction.
        const qm::PersistentCookieJar next(file);
        // Scope rules apply after the reload too. The path, Secure, Domain and host-only rows
        // expect nothing sent to the asked URL unless its attributes survived the file.
        EXPECT_EQ(sent(next, r.asked), r.after_restart);
    }
}

// The run that received a session cookie still sends it, yet the cookie never reaches the file.
// The persistent cookie beside it makes sure the file exists to be searched.
TEST(CookieJar, SessionCookiesServeTheRunThatGotThem) {
    TempDir tmp;
    qm::PersistentCookieJar jar(tmp.path / ".cookies");
    set(jar, {"tmp=1", "sid=abc; Max-Age=3600"});
    EXPECT_EQ(sent(jar).size(), 2u);
    EXPECT_EQ(read_text(tmp.path / ".cookies").find("tmp="), std::string::npos);
}

TEST(CookieJar, TheFileIsPrivateEvenWhenAnOlderOneWasNot) {
    TempDir tmp;
    const fs::path file = tmp.path / ".cookies";
    write_text(file, "");
    // An older file that others can read must not keep those rights once the jar writes it.
    fs::permissions(file, fs::perms(0644));
    qm::PersistentCookieJar jar(file);
    set(jar, {"sid=abc; Max-Age=3600"});
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits for an exact
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CookieJar, LinesThatAreNoLongerUsableAreSkippedAtLoad) {
    TempDir tmp;
    const fs::path file = tmp.path / ".cookies";
    // The lines are a blank line, a whitespace-only line, one with no expiry, one expired an hour
    // ago and one valid for an hour. Only the last is usable.
    write_text(file,
               "\n"
               "   \n"
               "session=1; domain=a.test; path=/\n"
               "old=1; expires=" +
                   http_date(-3600) +
                   "; domain=a.test; path=/\n"
                   "good=1; expires=" +
                   http_date(3600) + "; domain=a.test; path=/\n");
    const qm::PersistentCookieJar jar(file);
    EXPECT_EQ(sent(jar), std::vector<std::string>{"good=1"});
}

TEST(CookieJar, TheFileIsWrittenOnlyWhenThePersistentSetChanges) {
    TempDir tmp;
    const fs::path file = tmp.path / ".cookies";
    {
        qm::PersistentCookieJar jar(file);
        set(jar, {"sid=abc; Max-Age=3600"});
    }
    // A marker in place of the file shows whether the jar writes it again.
    qm::PersistentCookieJar jar(file);
    // This runs after the second jar has loaded the file. The marker stands in for its content, so
    // any later write by the jar replaces it.
    write_text(file, "marker\n");
    set(jar, {"tmp=1"});
    // A session cookie alone leaves the persistent set unchanged, so the marker must stay.
    jar.save_if_changed();
    EXPECT_EQ(read_text(file), "marker\n") << "nothing persistent changed";
    set(jar, {"other=1; Max-Age=3600"});
    // No save call comes first: a new persistent cookie is written at once. The loaded `sid`
    // appears next to `other`, so the write holds the whole set and is not an append.
    EXPECT_NE(read_text(file).find("other=1"), std::string::npos);
    EXPECT_NE(read_text(file).find("sid=abc"), std::string::npos);
}

TEST(CookieJar, AFailedWriteIsTriedAgainAtTheNextChange) {
    TempDir tmp;
    // A plain file where the jar's folder belongs: no folder can be made there.
    const fs::path folder = tmp.path / "data";
    // The plain file blocks the jar's folder, so the first write fails while the cookie stays
    // usable in memory.
    write_text(folder, "in the way");
    const fs::path file = folder / ".cookies";
    qm::PersistentCookieJar jar(file);
    set(jar, {"sid=abc; Max-Age=3600"});
    EXPECT_EQ(sent(jar), std::vector<std::string>{"sid=abc"}) << "kept in memory";
    // With the blocker gone, the jar creates the missing folder itself on the retried write.
    fs::remove(folder);
    // The failed write left the set marked as changed, so this call writes it.
    jar.save_if_changed();
    EXPECT_NE(read_text(file).find("sid=abc"), std::string::npos);
}

TEST(CookieJar, WithoutAFileTheJarLivesInMemory) {
    qm::PersistentCookieJar jar(std::nullopt);
    set(jar, {"sid=abc; Max-Age=3600", "tmp=1"});
    // Without a file, saving has nowhere to go, and both the session and persistent cookies are
    // still served.
    jar.save_if_changed();
    EXPECT_EQ(sent(jar).size(), 2u);
}

}  // namespace
