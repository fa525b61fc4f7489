/*
 * Runs one bounded HTTP GET on the calling thread. fetch registers its reply in a process-wide
 * registry under a mutex, so close_transfers can queue an abort to it, then spins a local
 * QEventLoop until the reply finishes. Reply signals restart a single-shot idle timer (the connect
 * limit until the request is sent, the idle limit after); a second timer bounds the whole
 * transfer. Every early end goes through stop, which keeps the first reason and aborts; the result
 * is then picked in order: own reason, HTTP status, cancellation, network error.
 */
#include "framework/update/transfer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <mutex>
#include <set>

namespace qm {
namespace {

const std::string kCancelledText(kUpdateCancelledText);

// Every transfer in flight, so that a quit can end them. Never destroyed: a thread left
// running at exit may still unregister.
struct Registry {
    std::mutex mutex;
    bool closing = false;
    std::set<QNetworkReply*> replies;
};
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

// "1.5" for 1500 ms, "20" for 20000 ms.
std::string seconds_text(std::chrono::milliseconds ms) {
    std::string s = std::to_string(ms.count() / 1000);
    if (const auto rest = ms.count() % 1000; rest != 0) {
        std::string frac = std::to_string(rest);
        // Example: 1050 ms gives "1" and a remainder of 50, padded to "050", trimmed to "05", so
        // "1.05".
        frac.insert(0, 3 - frac.size(), '0');
        while (frac.back() == '0') frac.pop_back();
        s += "." + frac;
    }
    return s;
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
    // Only whole MiB are shown as MiB: 3145728 gives "3 MiB", 1572864 stays a byte count.
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " 字节";
}

}  // namespace

Status fetch(const std::string& url, TransferKind kind, const TransferLimits& limits,
             const TransferSink& sink, const TransferProgress* on_chunk) {
    const bool download = kind == TransferKind::Installer;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setRawHeader("Accept", download ? "application/octet-stream" : "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nullptr;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // Testing closing and inserting under the lock close_transfers holds means a reply is
        // either refused here or present when close_transfers walks the set.
        if (r.closing) return fail(kCancelledText);
        reply = manager.get(request);
        r.replies.insert(reply);
    }
    // Leaves the registry before the manager deletes the reply.
    struct Unregister {
        QNetworkReply* reply;
        ~Unregister() {
            auto& r = registry();
            std::lock_guard lock(r.mutex);
            r.replies.erase(reply);
        }
    } unregister{reply};
    // Data waiting in Qt's buffer is memory too; the loop below drains it at every signal.
    reply->setReadBufferSize(qint64{1024} * 1024);

    QEventLoop loop;
    std::optional<std::string> stopped;  // why this side ended the transfer
    // Only the first reason is kept; aborting makes the reply finish, which quits the loop.
    const auto stop = [&](std::string why) {
        if (stopped) return;
        stopped = std::move(why);
        reply->abort();
    };
    const auto success = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An absent status reads as 0 and counts as success, so only a known status outside 2xx
        // marks an error body.
        return status == 0 || (status >= 200 && status <= 299);
    };
    bool sent = false;
    QTimer idle;
    idle.setSingleShot(true);
    QTimer overall;
    overall.setSingleShot(true);
    // socketStartedConnecting sets sent back to false, so each new connection again gets the
    // connect limit.
    const auto touch = [&] { idle.start(sent ? limits.idle : limits.connect); };
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        stop(sent ? "更新服务器无响应: " + seconds_text(limits.idle) + " 秒内没有收到数据"
                  : "连接更新服务器超时: " + seconds_text(limits.connect) + " 秒内未能连接");
    });
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        stop((download ? "下载安装程序超时: " : "获取更新信息超时: ") +
             seconds_text(limits.overall) + " 秒内未完成");
    });
    const std::string too_large = (download ? "安装程序过大: 超过 " : "更新信息过大: 超过 ") +
                                  size_text(limits.max_bytes) + " 的上限";
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &loop, [&] {
        sent = false;
        touch();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        sent = true;
        touch();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        touch();
        bool known = false;
        const auto announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
        // A Content-Length above the cap on a success status is refused before any body arrives.
        if (known && success() && announced > limits.max_bytes) stop(too_large);
    });
    std::uint64_t received = 0;
    const auto take = [&] {
        if (stopped) return;
        // The buffer is drained even for error pages, so the 1 MiB read buffer never stalls the
        // reply.
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return;
        // An error page's body is not kept.
        if (!success()) return;
        received += static_cast<std::uint64_t>(chunk.size());
        // The cap is checked before the sink is called, so the sink never receives bytes past
        // max_bytes.
        if (received > limits.max_bytes) return stop(too_large);
        if (auto ok = sink(chunk.constData(), static_cast<std::size_t>(chunk.size())); !ok)
            return stop(ok.error().message);
        if (on_chunk && *on_chunk) {
            bool known = false;
            const auto total =
                reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
            (*on_chunk)(static_cast<std::size_t>(chunk.size()),
                        known ? std::optional<std::uint64_t>(total) : std::nullopt);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        touch();
        take();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    touch();
    overall.start(limits.overall);
    // exec() is skipped for a reply that has already finished, since its finished signal can no
    // longer quit the loop.
    if (!reply->isFinished()) loop.exec();
    // Takes any data still buffered when finished arrived without a later readyRead.
    take();

    // An own stop aborts the reply, so its reason must win over the OperationCanceledError that
    // follows.
    if (stopped) return fail(*stopped);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    if (status != 0 && (status < 200 || status > 299)) {
        if (download) return fail("Download request failed with status: " + std::to_string(status));
        return fail("Could not fetch a valid release JSON from the remote: status " +
                    std::to_string(status));
    }
    // A cancel seen while closing is set comes from close_transfers, not from this side.
    if (error == QNetworkReply::OperationCanceledError && transfers_closed())
        return fail(kCancelledText);
    if (error != QNetworkReply::NoError)
        return fail((download ? "Download failed: " : "Update check failed: ") +
                    reply->errorString().toStdString());
    return {};
}

void close_transfers() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // closing is set before the aborts are queued, so a fetch starting now is refused rather than
    // missed.
    r.closing = true;
    // Each reply lives in its own thread: the abort is queued to that thread's loop.
    for (QNetworkReply* reply : r.replies)
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool transfers_closed() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.closing;
}

}  // namespace qm
