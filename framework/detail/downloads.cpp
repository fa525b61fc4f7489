// The page's file downloads (the finance export): a blob the application's own page made,
// saved without a dialog into the user's download folder under a plain file name of its own,
// never into the home folder itself and never over a file that is there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "base/fd.h"
#include "base/log.h"
#include "base/result.h"
#include "framework/app_context.h"
#include "framework/detail/web_window.h"
#include "framework/detail/webview.h"
#include "framework/detail/window_host.h"

namespace qm::detail {
namespace {

constexpr std::string_view kTarget = "quenmar";

std::string shown_url(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toStdString();
}

// blob:quenmar://localhost/<id>: a blob created by a document of the application origin.
bool is_application_blob(const QUrl& url, const AppContext& context) {
    if (url.scheme() != QLatin1String("blob")) return false;
    const QUrl inner(url.path());
    return inner.scheme() == QString::fromStdString(context.scheme) &&
           inner.host() == QLatin1String("localhost") && inner.port() == -1 &&
           inner.userInfo().isEmpty();
}

// How many downloads the page may start within a minute; more are refused.
constexpr std::size_t kDownloadsPerMinute = 10;
// A saved name's length in UTF-8 bytes: room is left for " (99)" within the file system's 255.
constexpr qsizetype kMaxNameBytes = 200;
// How many " (n)" names are tried beside one that is taken.
constexpr int kMaxNameTries = 100;

bool is_control(QChar c) {
    return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0);
}

// `name` for the log: control characters written as \uXXXX, so that none reaches a terminal.
std::string shown_name(const QString& name) {
    QString out;
    for (const QChar c : name)
        out +=
            is_control(c) ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')) : c;
    return out.toStdString();
}

// A plain file name made from what the page suggested: its last path part, control characters
// as "_", no leading dot (no hidden or dot file in the download folder) or space, no trailing
// dot or space, at most kMaxNameBytes long with its extension kept. "download" when nothing
// is left.
QString safe_file_name(const QString& suggested) {
    QString name = suggested.mid(std::max(suggested.lastIndexOf(QLatin1Char('/')),
                                          suggested.lastIndexOf(QLatin1Char('\\'))) +
                                 1);
    for (QChar& c : name)
        if (is_control(c)) c = QLatin1Char('_');
    const auto trimmed = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    while (!name.isEmpty() && trimmed(name.front())) name.remove(0, 1);
    while (!name.isEmpty() && trimmed(name.back())) name.chop(1);
    if (name.toUtf8().size() > kMaxNameBytes) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        QString stem = name.left(name.size() - ext.size());
        while (!stem.isEmpty() && (stem + ext).toUtf8().size() > kMaxNameBytes) {
            stem.chop(1);
            // Never half a surrogate pair.
            if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
        }
        name = stem + ext;
    }
    return name.isEmpty() ? QStringLiteral("download") : name;
}

// "name (n).ext" for the n-th try, "name.ext" for the first.
QString numbered(const QString& name, int n) {
    if (n == 0) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype at = dot > 0 ? dot : name.size();
    return name.left(at) + QStringLiteral(" (%1)").arg(n) + name.mid(at);
}

// The folder downloads go to: the user's download folder, but never the home folder itself
// (where a file could be read as the shell's or a program's own); missing, it is made 0700.
Result<QString> download_folder() {
    const QString home = QDir::homePath();
    QString folder =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    const auto same = [](const QString& a, const QString& b) {
        const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
        return QDir::cleanPath(a) == QDir::cleanPath(b) || (!ca.isEmpty() && ca == cb);
    };
    if (folder.isEmpty() || same(folder, home) || same(folder, QStringLiteral("/")))
        folder = QDir(home).filePath(QStringLiteral("Downloads"));
    const QFileInfo info(folder);
    if (info.isDir()) return folder;
    if (!QDir().mkpath(info.absolutePath()) ||
        (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) ||
        !QFileInfo(folder).isDir())
        return fail("无法创建下载目录 " + folder.toStdString());
    return folder;
}

// Takes a name not yet used in `folder` by creating the file itself (empty, 0600): what the
// engine then writes goes into this file and nothing else there is replaced.
Result<QString> reserve_name(const QString& folder, const QString& name) {
    for (int n = 0; n < kMaxNameTries; ++n) {
        QString candidate = numbered(name, n);
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(candidate));
        UniqueFd fd(
            ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid()) return candidate;
        if (errno != EEXIST)
            return fail("无法创建文件 " + path.toStdString() + ": " + os_error_text(errno));
    }
    return fail("下载目录中同名文件过多: " + name.toStdString());
}

// The start times of the last minute's downloads.
class StartBound {
public:
    bool admit() {
        const auto now = std::chrono::steady_clock::now();
        while (!starts_.empty() && now - starts_.front() >= std::chrono::minutes(1))
            starts_.pop_front();
        if (starts_.size() >= kDownloadsPerMinute) return false;
        starts_.push_back(now);
        return true;
    }

private:
    std::deque<std::chrono::steady_clock::time_point> starts_;
};

// Why the request is not taken, or empty when it may be saved.
std::string refusal(WindowHost& host, QWebEngineDownloadRequest* request) {
    auto* main = dynamic_cast<WebWindow*>(host.window("main"));
    if (!main || request->page() != main->page() || !main->on_application_origin())
        return "不是主窗口的应用页面发起的下载";
    if (request->isSavePageDownload()) return "不保存页面本身";
    if (!is_application_blob(request->url(), host.context()))
        return "只接受应用页面生成的 blob 下载";
    return {};
}

void on_download_requested(WindowHost& host, StartBound& bound,
                           QWebEngineDownloadRequest* request) {
    const auto refuse = [&](const std::string& why) {
        log::warn(kTarget, "已拒绝下载 {}: {}", shown_url(request->url()), why);
        request->cancel();
    };
    if (const std::string why = refusal(host, request); !why.empty()) return refuse(why);
    if (!bound.admit())
        return refuse("一分钟内最多开始 " + std::to_string(kDownloadsPerMinute) + " 个下载");
    const auto folder = download_folder();
    if (!folder) return refuse(folder.error().message);
    const QString suggested = request->suggestedFileName();
    const QString name = safe_file_name(suggested);
    const auto reserved = reserve_name(*folder, name);
    if (!reserved) return refuse(reserved.error().message);
    request->setDownloadDirectory(*folder);
    request->setDownloadFileName(*reserved);
    const QString file = QDir(*folder).filePath(*reserved);
    const std::string path = file.toStdString();
    if (request->downloadDirectory() != *folder || request->downloadFileName() != *reserved) {
        QFile::remove(file);
        return refuse("无法保存到 " + path);
    }
    if (name != suggested)
        log::info(kTarget, "下载文件名 {} 不安全，已改为 {}", shown_name(suggested),
                  name.toStdString());
    QObject::connect(request, &QWebEngineDownloadRequest::isFinishedChanged, request,
                     [request, path, file] {
                         if (!request->isFinished()) return;
                         if (request->state() == QWebEngineDownloadRequest::DownloadCompleted) {
                             log::info(kTarget, "下载完成: {}", path);
                             return;
                         }
                         // The name this download took goes with it.
                         QFile::remove(file);
                         log::warn(kTarget, "下载失败: {}: {}", path,
                                   request->interruptReasonString().toStdString());
                     });
    request->accept();
    log::info(kTarget, "开始下载: {}", path);
}

}  // namespace

void handle_downloads(WindowHost& host, QWebEngineProfile* profile) {
    // Only the main window's page may download: one bound serves.
    auto bound = std::make_shared<StartBound>();
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [&host, bound](QWebEngineDownloadRequest* request) {
                         on_download_requested(host, *bound, request);
                     });
}

}  // namespace qm::detail
