// The updater's bounded transfer on its own, against a loopback server: what reaches the sink
// and the progress, and every way a transfer is ended (status, size cap announced or
// received, silence, the whole time, the sink's own failure, no server).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "framework/update/transfer.h"
#include "loopback.h"

namespace {

using namespace std::chrono_literals;
using qmtest::LoopbackServer;

// Builds a Reply. When announced is set, the server sends it as Content-Length in place of the
// body's real size.
LoopbackServer::Reply answer(int status, std::string body,
                             std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                             std::optional<std::uint64_t> announced = std::nullopt) {
    LoopbackServer::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.delay = delay;
    reply.content_length = announced;
    return reply;
}

// chunks holds one entry per progress call: the piece's length and the total the transfer
// reported.
struct Received {
    std::string body;
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
};

TEST(Transfer, EndsAsItsLimitsAndItsAnswerSay) {
    LoopbackServer server;
    // max_bytes 16 makes a 16-byte body the largest one that passes.
    const qm::TransferLimits limits{.connect = 2s, .idle = 500ms, .overall = 5s, .max_bytes = 16};
    // idle (3 s) is longer than the 1 s delay, so only the 300 ms overall limit can end these
    // transfers.
    const qm::TransferLimits short_overall{
        .connect = 2s, .idle = 3s, .overall = 300ms, .max_bytes = 16};
    using Kind = qm::TransferKind;
    struct Case {
        const char* what;
        LoopbackServer::Reply reply;
        Kind kind = Kind::Manifest;
        qm::TransferLimits limits;
        std::optional<std::string> error;  // none: the body arrives whole
        std::string received;              // what the sink was given
    };
    // In every failing case the sink receives nothing. An over-cap body, an announced size of 17,
    // or an error status is refused before any byte is handed on.
    const std::vector<Case> cases = {
        {"a body within the cap",
         answer(200, "0123456789abcdef"),
         Kind::Manifest,
         limits,
         {},
         "0123456789abcdef"},
        {"an empty body", answer(204, ""), Kind::Installer, limits, {}, ""},
        {"one byte over the cap", answer(200, "0123456789abcdefg"), Kind::Manifest, limits,
         "更新信息过大: 超过 16 字节 的上限", ""},
        {"too large as announced", answer(200, "small", 0ms, 17), Kind::Installer, limits,
         "安装程序过大: 超过 16 字节 的上限", ""},
        {"an error status, its body kept from the sink", answer(404, "not here"), Kind::Manifest,
         limits, "Could not fetch a valid release JSON from the remote: status 404", ""},
        {"an error status of a download", answer(503, "busy"), Kind::Installer, limits,
         "Download request failed with status: 503", ""},
        {"silence after the request", answer(200, "late", 1500ms), Kind::Manifest, limits,
         "更新服务器无响应: 0.5 秒内没有收到数据", ""},
        {"longer than the whole transfer may take", answer(200, "late", 1000ms), Kind::Manifest,
         short_overall, "获取更新信息超时: 0.3 秒内未完成", ""},
        {"a download longer than it may take", answer(200, "late", 1000ms), Kind::Installer,
         short_overall, "下载安装程序超时: 0.3 秒内未完成", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.set("/x", c.reply);
        Received got;
        const qm::TransferSink sink = [&](const char* data, std::size_t length) -> qm::Status {
            got.body.append(data, length);
            return {};
        };
        const qm::TransferProgress progress = [&](std::size_t length,
                                                  std::optional<std::uint64_t> total) {
            got.chunks.emplace_back(length, total);
        };
        // The limits, kind and progress callback go straight to fetch. The kind picks the wording
        // of each error.
        const auto done = qm::fetch(server.url("/x"), c.kind, c.limits, sink, &progress);
        if (c.error) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().message, *c.error);
        } else {
            EXPECT_TRUE(done) << done.error().message;
        }
        EXPECT_EQ(got.body, c.received);
        // Progress lengths must add up to exactly what the sink got. Each reported total must
        // equal the body's size, so the transfer passes on the Content-Length it was sent.
        std::size_t told = 0;
        for (const auto& [length, total] : got.chunks) {
            told += length;
            EXPECT_EQ(total, c.reply.body.size()) << "the announced length";
        }
        EXPECT_EQ(told, got.body.size()) << "every piece is told once";
    }
}

// The sink fails on its first piece. fetch must return that failure unchanged and call the sink no
// more.
TEST(Transfer, TheSinksFailureStopsItAndNoServerIsTheNetworksText) {
    LoopbackServer server;
    server.set("/x", {200, "abc"});
    const qm::TransferLimits limits{.connect = 2s, .idle = 2s, .overall = 5s, .max_bytes = 16};
    int pieces = 0;
    const auto refused = qm::fetch(server.url("/x"), qm::TransferKind::Installer, limits,
                                   [&](const char*, std::size_t) -> qm::Status {
                                       ++pieces;
                                       return qm::fail("无法写入安装程序: disk full");
                                   });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "无法写入安装程序: disk full");
    EXPECT_EQ(pieces, 1);

    // A port nobody listens on any more.
    const qmtest::Listener gone = qmtest::listen_on_loopback(1);
    ::close(gone.fd);
    // Binding and then closing a listener leaves a port where connects are refused. Each kind
    // prefixes the network's text with its own wording.
    for (const auto& [kind, prefix] :
         {std::pair{qm::TransferKind::Manifest, "Update check failed: "},
          std::pair{qm::TransferKind::Installer, "Download failed: "}}) {
        const auto failed = qm::fetch(qmtest::loopback_url(gone.port(), "/x"), kind, limits,
                                      [](const char*, std::size_t) -> qm::Status { return {}; });
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, std::string(prefix) + "Connection refused");
    }
}

}  // namespace
