#pragma once
// The "http" facility: the web view's requests, made by the host within the URL allow-list.
// GUI thread only (init, handle and shutdown come from the main thread; replies are settled from
// the network manager's signals on the same thread).
//
// Commands (JSON in and out; bodies are bytes):
//   fetch {clientConfig: {method, url, headers: [[name, value]...], data: number[] | null,
//          connectTimeout?: ms, maxRedirections?: n}}           -> rid (prepared, not sent;
//                              released when it is not sent within the unsent lifetime)
//   fetch_send {rid}        -> {status, statusText, headers: [[name, value]...], url, rid}
//                              once the final response's headers are in
//   fetch_read_body {rid}   -> {data: base64 text, done: bool}; done with the last bytes
//   fetch_cancel {rid}      -> null; a pending send or read rejects with "request cancelled"
//   fetch_cancel_body {rid} -> null; a pending read rejects with "response body read cancelled"
//
// A header a browser does not let a page set (Host, Cookie, Origin, Content-Length, Proxy-*,
// Sec-* and the rest of the Fetch standard's list) is refused. A page holds at most
// kMaxLiveRequests requests at once, from fetch until the last body bytes, a cancel or a
// failure; fetch beyond that is refused.
//
// The allow-list is checked on the parsed URL before any connection and again on every
// redirect hop; redirects are followed here, never by the network stack. Authorization and a
// caller's Cookie header never go to another origin on a redirect. Cookies live in a jar that
// persists its persistent (expiring) cookies in "<data dir>/.cookies".

#include <chrono>
#include <cstddef>
#include <memory>

#include "framework/plugin.h"

namespace qm {

inline constexpr std::size_t kMaxLiveRequests = 256;

class HttpPlugin : public Plugin {
public:
    // The page sends a request right after preparing it; one still unsent after
    // `unsent_lifetime` was abandoned (its page went) and is released.
    explicit HttpPlugin(std::chrono::milliseconds unsent_lifetime = std::chrono::seconds(30));
    ~HttpPlugin() override;
    std::string_view name() const override { return "http"; }
    Status init(App& app) override;
    bool handle(App& app, std::string_view command, Invocation& call) override;
    void shutdown(App& app) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm
