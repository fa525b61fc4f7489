#include "framework/detail/asset_scheme.h"

#include <QBuffer>
#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "framework/app_context.h"

namespace qm::detail {
namespace {

constexpr std::string_view kTarget = "framework::webview";

#ifdef QUENMAR_TEST_HOOKS
// Test builds only: the benchmark's floor, the engine with a page of this origin that costs
// next to nothing, served in place of the workbench.
bool empty_page_requested() {
    static const bool on = [] {
        const char* v = std::getenv("QUENMAR_BENCH_EMPTY_PAGE");
        return v && std::string_view(v) == "1";
    }();
    return on;
}
constexpr std::string_view kEmptyPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quenmar</title></head>"
    "<body><p>Quenmar</p></body></html>";
#endif

}  // namespace

AssetSchemeHandler::AssetSchemeHandler(const AppContext& context, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), context_(context) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The application on "localhost"; the coverage map's frame, which runs the vendor's
    // scripts, on a host of its own, which is another origin.
    const bool on_frame_host = !context_.map_frame_host.empty() &&
                               url.host() == QString::fromStdString(context_.map_frame_host);
    if (url.host() != QLatin1String("localhost") && !on_frame_host) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const AssetSite site = on_frame_host ? AssetSite::MapFrame : AssetSite::App;
    const std::string path = url.path(QUrl::FullyDecoded).toStdString();
    auto asset = load_asset(context_.assets, path, site);
#ifdef QUENMAR_TEST_HOOKS
    if (site == AssetSite::App && empty_page_requested())
        asset = ServedAsset{"/index.html", "text/html", std::string(kEmptyPage), true};
#endif
    if (!asset) {
        log::error(kTarget, "{}", asset.error().message);
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QByteArray mime = QByteArray::fromStdString(asset->mime);
    if (asset->html && site == AssetSite::MapFrame) {
        // The bridge's scripts never run in the frame, so its policy names no hashes of them.
        asset->bytes = inject_header_policy(asset->bytes, context_.map_frame_csp);
        mime += ";charset=utf-8";
    } else if (asset->html) {
        std::vector<std::string> hashes = context_.assets.global_script_hashes;
        if (auto it = context_.assets.page_script_hashes.find(asset->key);
            it != context_.assets.page_script_hashes.end())
            hashes.insert(hashes.end(), it->second.begin(), it->second.end());
        asset->bytes = inject_header_policy(asset->bytes, policy_with_hashes(context_.csp, hashes));
        mime += ";charset=utf-8";
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(asset->bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
}

}  // namespace qm::detail
