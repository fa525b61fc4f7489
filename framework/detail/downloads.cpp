// The page's file downloads (the finance export): a blob the application's own page made,
// saved without a dialog into the user's download folder under its base name.

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <string>

#include "base/log.h"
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

// A file name and nothing else: no folder part, not "." or "..".
bool is_plain_file_name(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           QFileInfo(name).fileName() == name;
}

// Why the request is not taken, or empty when it may be saved.
std::string refusal(WindowHost& host, QWebEngineDownloadRequest* request) {
    auto* main = dynamic_cast<WebWindow*>(host.window("main"));
    if (!main || request->page() != main->page() || !main->on_application_origin())
        return "不是主窗口的应用页面发起的下载";
    if (request->isSavePageDownload()) return "不保存页面本身";
    if (!is_application_blob(request->url(), host.context()))
        return "只接受应用页面生成的 blob 下载";
    if (!is_plain_file_name(request->downloadFileName()))
        return "文件名无效: " + request->downloadFileName().toStdString();
    return {};
}

void on_download_requested(WindowHost& host, QWebEngineDownloadRequest* request) {
    if (const std::string why = refusal(host, request); !why.empty()) {
        log::warn(kTarget, "已拒绝下载 {}: {}", shown_url(request->url()), why);
        request->cancel();
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        log::warn(kTarget, "已拒绝下载 {}: 无法创建下载目录 {}", shown_url(request->url()),
                  folder.toStdString());
        request->cancel();
        return;
    }
    // The engine picks a name not yet taken in this folder (" (1)" and so on); it stands.
    request->setDownloadDirectory(folder);
    if (!is_plain_file_name(request->downloadFileName())) {
        log::warn(kTarget, "已拒绝下载 {}: 文件名无效: {}", shown_url(request->url()),
                  request->downloadFileName().toStdString());
        request->cancel();
        return;
    }
    const std::string path =
        QDir(request->downloadDirectory()).filePath(request->downloadFileName()).toStdString();
    QObject::connect(request, &QWebEngineDownloadRequest::isFinishedChanged, request,
                     [request, path] {
                         if (!request->isFinished()) return;
                         if (request->state() == QWebEngineDownloadRequest::DownloadCompleted)
                             log::info(kTarget, "下载完成: {}", path);
                         else
                             log::warn(kTarget, "下载失败: {}: {}", path,
                                       request->interruptReasonString().toStdString());
                     });
    request->accept();
    log::info(kTarget, "开始下载: {}", path);
}

}  // namespace

void handle_downloads(WindowHost& host, QWebEngineProfile* profile) {
    QObject::connect(
        profile, &QWebEngineProfile::downloadRequested, profile,
        [&host](QWebEngineDownloadRequest* request) { on_download_requested(host, request); });
}

}  // namespace qm::detail
