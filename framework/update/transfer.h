#pragma once
// The updater's bounded transfer: a blocking GET on the calling thread's own event loop with a
// time-out for connecting, one between received bytes, one for the whole transfer and a cap on
// the body's size, the body handed on in pieces as it comes. TLS peers are verified (Qt's
// default); a redirect may not go from https to http. Any thread with no event loop of its own
// running. The failures are the updater's display texts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm {

struct TransferLimits {
    std::chrono::milliseconds connect;  // until the request has gone out
    std::chrono::milliseconds idle;     // between received bytes
    std::chrono::milliseconds overall;  // the whole transfer
    std::uint64_t max_bytes;            // the body, as announced or as received
};

// What is fetched: it names the failures ("获取更新信息超时" or "下载安装程序超时", ...).
enum class TransferKind { Manifest, Installer };

// Receives the body in pieces; a failure stops the transfer with its text.
using TransferSink = std::function<Status(const char* data, std::size_t length)>;
// Told of every piece taken, with the announced length of the whole when there is one.
using TransferProgress =
    std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

// The answer of every transfer refused or ended by close_transfers.
inline constexpr std::string_view kUpdateCancelledText = "应用正在退出，更新已取消";

// Fetches `url` into `sink` within `limits`. An error status's body is not handed on.
Status fetch(const std::string& url, TransferKind kind, const TransferLimits& limits,
             const TransferSink& sink, const TransferProgress* on_chunk = nullptr);

// At quit, any thread: refuses new transfers and aborts those in flight; both fail with
// kUpdateCancelledText.
void close_transfers();
bool transfers_closed();

}  // namespace qm
