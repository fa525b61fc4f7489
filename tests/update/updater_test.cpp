// The updater against a loopback server: manifest forms, download failures that must never run
// anything, and the host's check_update / install_update commands.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>

#include "fixtures.h"
#include "loopback.h"
#include "signer.h"
#include "src/tray.h"

namespace {

using qmtest::json;
using qmtest::listen_on_loopback;
using qmtest::Listener;
using qmtest::loopback_url;
using qmtest::LoopbackServer;
using qmtest::SigningKey;
using qmtest::TempDir;

// Builds an app context from the small test config, with the updater pointed at a single endpoint
// and public key. Tests that need an unreachable endpoint or an empty key build a second app with
// their own values.
qm::AppContext context_for(const std::string& endpoint, const std::string& pubkey) {
    json config = qmtest::small_config();
    config["plugins"]["updater"]["endpoints"] = {endpoint};
    config["plugins"]["updater"]["pubkey"] = pubkey;
    return qm::build_app_context(config.dump(), qmtest::index_only_assets(), {});
}

// Produces a manifest in the per-platform form, where url and signature sit under
// platforms.linux-x86_64. The table below also tries the top-level form.
json manifest(const std::string& version, const std::string& url, const std::string& signature) {
    return {{"version", version},
            {"notes", "fixes"},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
}

// Each test gets a fresh loopback server, a new signing key and a temp dir. The installer script
// only touches the marker file, so a marker that exists is the sign that something was run.
struct Fixture : ::testing::Test {
    LoopbackServer server;
    SigningKey key = SigningKey::generate();
    TempDir tmp;
    std::string marker = (tmp / "installed").string();
    std::string installer = "#!/bin/sh\ntouch '" + marker + "'\n";

    qm::Builder builder;
    qm::App* app = nullptr;
    // The app is built only after the fields above are initialised, so its config already carries
    // this server's manifest URL and this key's public key.
    void SetUp() override {
        app = &builder.build_headless(
            context_for(server.url("/updates/latest.json"), key.pubkey_setting()));
    }
    void serve_manifest(const json& doc) { server.set("/updates/latest.json", {200, doc.dump()}); }
};

// Each row serves one body and expects a newer version, no update, or an error containing a
// substring. Versions equal to or below the running 6.1.68 give no update, and "v6.2.0" is
// reported as "6.2.0".
TEST_F(Fixture, CheckReadsTheManifestTable) {
    const std::string sig = key.signature(installer);
    struct Row {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> version;  // the update found
        const char* error;                   // substring of the failure
    };
    const std::string url = server.url("/i.sh");
    const Row rows[] = {
        {"same version", 200, manifest("6.1.68", url, sig).dump(), std::nullopt, nullptr},
        {"older version", 200, manifest("6.0.99", url, sig).dump(), std::nullopt, nullptr},
        {"newer version", 200, manifest("v6.2.0", url, sig).dump(), "6.2.0", nullptr},
        {"top-level url and signature", 200,
         json{{"version", "6.1.69"}, {"url", url}, {"signature", sig}}.dump(), "6.1.69", nullptr},
        {"no entry for this platform", 200,
         json{{"version", "7.0.0"},
              {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", sig}}}}}}
             .dump(),
         std::nullopt, "linux-x86_64"},
        {"not JSON", 200, "<html>", std::nullopt, "valid release JSON"},
        {"bad version", 200, json{{"version", "six"}}.dump(), std::nullopt, "six"},
        {"server error", 500, "boom", std::nullopt, "500"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        server.set("/updates/latest.json", {r.status, r.body});
        // A fresh Updater is built for each row, after that row's body has been set on the server.
        auto updater = qm::Updater::build(*app);
        ASSERT_TRUE(updater);
        auto update = updater->check();
        if (r.error) {
            ASSERT_FALSE(update);
            EXPECT_NE(update.error().message.find(r.error), std::string::npos)
                << update.error().message;
            continue;
        }
        ASSERT_TRUE(update) << update.error().message;
        // A successful check yields an optional: empty means no newer release, which is distinct
        // from a failed check.
        ASSERT_EQ(update->has_value(), r.version.has_value());
        if (r.version) {
            EXPECT_EQ((*update)->version, *r.version);
        }
    }
}

TEST_F(Fixture, ManifestSizeCapTable) {
    // A manifest is small; one that is not is refused before it is held whole.
    const std::string base =
        manifest("6.2.0", server.url("/i.sh"), key.signature(installer)).dump();
    // kCap is 1 MiB, or 1048576 bytes. The first row pads the serialized manifest with spaces to
    // exactly that length, which is still valid JSON, and the second row adds one byte more.
    constexpr size_t kCap = 1024 * 1024;
    struct Row {
        const char* name;
        std::string body;
        std::optional<std::uint64_t> announced;
        bool accepted;
    };
    const Row rows[] = {
        {"exactly at the cap", base + std::string(kCap - base.size(), ' '), std::nullopt, true},
        {"one byte over", base + std::string(kCap - base.size() + 1, ' '), std::nullopt, false},
        {"5 GB announced", base, std::uint64_t{5} << 30, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The fourth field is the size the server announces. In the 5 GB row (5 << 30 =
        // 5368709120) the real body is the small base manifest, so the refusal there rests on the
        // announced size alone.
        server.set("/updates/latest.json", {200, r.body, {}, r.announced});
        auto updater = qm::Updater::build(*app);
        ASSERT_TRUE(updater);
        auto update = updater->check();
        if (r.accepted) {
            ASSERT_TRUE(update) << update.error().message;
            ASSERT_TRUE(update->has_value());
            EXPECT_EQ((*update)->version, "6.2.0");
        } else {
            ASSERT_FALSE(update);
            EXPECT_EQ(update.error().message, "更新信息过大: 超过 1 MiB 的上限");
        }
    }
}

// Every row must fail and leave neither a file behind nor the marker. download_ends separates
// failures after a full download (the two signature checks) from failures before it ends: an HTTP
// 404, or an announced 1 << 30 = 1073741824 bytes against the 512 MiB cap in the expected message.
TEST_F(Fixture, RefusedDownloadsRunNothing) {
    const SigningKey other = SigningKey::generate();
    struct Row {
        const char* name;
        int status;
        std::string body;
        std::string signature;
        bool download_ends;  // the download-finished callback is called
        const char* error;
        std::optional<std::uint64_t> announced = std::nullopt;
    };
    const Row rows[] = {
        {"tampered installer", 200, installer + "echo extra\n", key.signature(installer), true,
         "签名验证失败: 安装程序与签名不符"},
        {"signed by another key", 200, installer, other.signature(installer), true,
         "签名验证失败: 签名的密钥 ID 与更新公钥不符"},
        {"download error", 404, "gone", key.signature(installer), false,
         "Download request failed with status: 404"},
        {"1 GiB announced", 200, installer, key.signature(installer), false,
         "安装程序过大: 超过 512 MiB 的上限", std::uint64_t{1} << 30},
    };
    // The updater's own folder goes where TMPDIR says; nothing may stay there.
    TempDir downloads;
    // TMPDIR is redirected for the whole loop, so the updater's working folder lands in downloads,
    // which must then be empty after each row.
    qmtest::ScopedEnv tmpdir("TMPDIR", downloads.path().string());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        server.set("/i.sh", {r.status, r.body, {}, r.announced});
        auto updater = qm::Updater::build(*app);
        ASSERT_TRUE(updater);
        bool finished = false;
        // The middle argument is left empty; the third is the callback that records that the
        // download finished.
        const auto result = updater->download_and_install(
            {"6.2.0", server.url("/i.sh"), r.signature}, {}, [&] { finished = true; });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, r.error);
        EXPECT_EQ(finished, r.download_ends);
        EXPECT_EQ(qmtest::list_dir(downloads.path()), std::vector<std::string>{});
        // The pause gives a wrongly started installer time to run its touch before the marker is
        // checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

// The signature's trusted comment names a release version and platform. Rows vary it while the
// manifest version stays 6.2.0, except the last two, which name versions no newer than the running
// 6.1.68 and must be refused before any download.
TEST_F(Fixture, InstallersForAnotherReleaseAreRefused) {
    struct Row {
        const char* name;
        std::string version;  // the manifest's
        std::string comment;  // the signature's trusted comment
        bool downloaded;
        const char* error;
    };
    using qmtest::release_comment;
    const Row rows[] = {
        {"an old release's installer under a new version", "6.2.0", release_comment("6.1.0"), true,
         "签名验证失败: 安装程序是为 v6.1.0 签名的，不是 v6.2.0"},
        {"a pre-release's installer as the release", "6.2.0", release_comment("6.2.0-rc.1"), true,
         "安装程序是为 v6.2.0-rc.1 签名的，不是 v6.2.0"},
        {"another platform's installer", "6.2.0", release_comment("6.2.0", "windows-x86_64"), true,
         "签名验证失败: 安装程序是为平台 windows-x86_64 签名的，不是 linux-x86_64"},
        {"minisign's own comment", "6.2.0", "timestamp:1765800000\tfile:i.sh\thashed", true,
         "签名验证失败: 签名的受信任注释没有注明本程序的版本和平台"},
        {"another program's release", "6.2.0", "program=other version=6.2.0 platform=linux-x86_64",
         true, "没有注明本程序的版本和平台"},
        {"the running version again", "6.1.68", release_comment("6.1.68"), false,
         "拒绝安装 v6.1.68: 不比正在运行的 v6.1.68 新"},
        {"an older version", "6.0.9", release_comment("6.0.9"), false,
         "拒绝安装 v6.0.9: 不比正在运行的 v6.1.68 新"},
    };
    TempDir downloads;
    qmtest::ScopedEnv tmpdir("TMPDIR", downloads.path().string());
    server.set("/i.sh", {200, installer});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Hits are read before each row, so the later check counts only this row's requests. That
        // is one for rows that reach verification and zero for rows refused on version.
        const int hits = server.hits("/i.sh");
        auto updater = qm::Updater::build(*app);
        ASSERT_TRUE(updater);
        // The signature is made with the fixture's own key over the real installer, so only the
        // trusted comment can cause the refusal.
        const auto result = updater->download_and_install(
            {r.version, server.url("/i.sh"),
             key.signature(installer, {.trusted_comment = r.comment})},
            {}, {});
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(r.error), std::string::npos)
            << result.error().message;
        EXPECT_EQ(server.hits("/i.sh") - hits, r.downloaded ? 1 : 0);
        EXPECT_EQ(qmtest::list_dir(downloads.path()), std::vector<std::string>{});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

// With an empty pubkey setting, even a correctly signed installer is refused, and the error must
// mention the missing update key.
TEST_F(Fixture, EmptyPublicKeyRefusesEveryInstall) {
    qm::Builder other_builder;
    qm::App& keyless =
        other_builder.build_headless(context_for(server.url("/updates/latest.json"), ""));
    server.set("/i.sh", {200, installer});
    auto updater = qm::Updater::build(keyless);
    ASSERT_TRUE(updater);
    const auto result = updater->download_and_install(
        {"6.2.0", server.url("/i.sh"), key.signature(installer)}, {}, {});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("更新公钥未配置"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(Fixture, UnreachableEndpointFailsTheCheck) {
    qm::Builder other_builder;
    // Port 9 on loopback: nothing listens there in the test environment.
    qm::App& offline = other_builder.build_headless(
        context_for("http://127.0.0.1:9/updates/latest.json", key.pubkey_setting()));
    auto updater = qm::Updater::build(offline);
    ASSERT_TRUE(updater);
    // Only a non-empty message is required, since the wording of a connection failure is not
    // pinned down here.
    auto update = updater->check();
    ASSERT_FALSE(update);
    EXPECT_FALSE(update.error().message.empty());
}

#ifdef QUENMAR_TEST_HOOKS
// A loopback port whose accept queue is full: further connection attempts get no answer.
class FullListener {
public:
    // listen_on_loopback(0) takes an ephemeral port. Four non-blocking connects are started
    // against it and never accepted, and the pause lets them reach the listener before a test uses
    // the port.
    FullListener() {
        const Listener l = listen_on_loopback(0);
        fd_ = l.fd;
        port_ = l.port();
        sockaddr_in addr = l.addr;
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            (void)::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers_.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~FullListener() {
        // The filler sockets are closed before the listening socket.
        for (const int c : fillers_) ::close(c);
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return loopback_url(port_, path); }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

TEST_F(Fixture, SilentServersEndTheCheckInTheirTimeOut) {
    // The hook sets the connect timeout to 300 ms and the idle timeout to 400 ms, which gives the
    // 0.3 and 0.4 seconds in the expected messages. /slow.json waits 3000 ms before answering,
    // well past the idle limit.
    qmtest::ScopedEnv timeouts("QUENMAR_TEST_UPDATER_TIMEOUTS", "connect=300,idle=400");
    FullListener full;
    server.set("/slow.json", {200, "{}", std::chrono::milliseconds(3000)});
    struct Row {
        const char* name;
        std::string endpoint;
        const char* error;
    };
    const Row rows[] = {
        {"never connected", full.url("/latest.json"), "连接更新服务器超时: 0.3 秒内未能连接"},
        {"connected, never answered", server.url("/slow.json"),
         "更新服务器无响应: 0.4 秒内没有收到数据"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        qm::Builder b;
        qm::App& a = b.build_headless(context_for(r.endpoint, key.pubkey_setting()));
        auto updater = qm::Updater::build(a);
        ASSERT_TRUE(updater);
        const auto started = std::chrono::steady_clock::now();
        auto update = updater->check();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        // The elapsed time is only printed for inspection; no bound on it is asserted.
        std::cout << r.name << ": " << took.count() << " ms\n";
        ASSERT_FALSE(update);
        EXPECT_EQ(update.error().message, r.error);
    }
}
#endif

// ---- the host's commands --------------------------------------------------------------------

struct Settled {
    // The responder may run on another thread, so done, ok and payload are written and read only
    // while this mutex is held.
    std::mutex mutex;
    bool done = false;
    bool ok = false;
    json payload;
};

// Sends a command to the app as a local call from the main window and returns the shared record
// that the responder fills. The shared_ptr keeps the record alive for the callback even if the
// test stops waiting.
std::shared_ptr<Settled> invoke(qm::App& app, const std::string& command) {
    auto out = std::make_shared<Settled>();
    qm::Invocation call;
    call.command = command;
    call.window = "main";
    call.is_local = true;
    call.responder = qm::Responder(command, [out](bool ok, json payload) {
        std::lock_guard lock(out->mutex);
        out->done = true;
        out->ok = ok;
        out->payload = std::move(payload);
    });
    app.dispatch(std::move(call));
    return out;
}

// Polls the record for up to 20 seconds; false means the command gave no answer in that time.
bool settled(const std::shared_ptr<Settled>& s) {
    return qmtest::wait_until(
        [&] {
            std::lock_guard lock(s->mutex);
            return s->done;
        },
        std::chrono::seconds(20));
}

// The host app gets an AppState and the quenmar command handler, so check_update and
// install_update go through the real dispatch. This SetUp does not call Fixture::SetUp, so the
// tests here use host, not app.
struct CommandFixture : Fixture {
    qm::Builder host_builder;
    qm::App* host = nullptr;
    void SetUp() override {
        host_builder.manage(std::make_shared<quenmar::AppState>());
        host_builder.invoke_handler(quenmar::dispatch_command);
        host = &host_builder.build_headless(
            context_for(server.url("/updates/latest.json"), key.pubkey_setting()));
    }
};

// With the manifest at the running version, the check answers "latest" and logs one line. A later
// install_update fails with a no-update message instead of downloading.
TEST_F(CommandFixture, NoUpdateAnswersLatestAndRefusesInstall) {
    qmtest::LogCapture log;
    serve_manifest(manifest("6.1.68", server.url("/i.sh"), key.signature(installer)));
    auto check = invoke(*host, "check_update");
    ASSERT_TRUE(settled(check));
    EXPECT_TRUE(check->ok);
    EXPECT_EQ(check->payload, "latest");
    EXPECT_EQ(log.matching("当前已是最新版本").size(), 1u);

    auto install = invoke(*host, "install_update");
    ASSERT_TRUE(settled(install));
    EXPECT_FALSE(install->ok);
    EXPECT_EQ(install->payload, "没有可用的更新");
}

TEST_F(CommandFixture, NewVersionIsAnsweredWithItsText) {
    qmtest::LogCapture log;
    serve_manifest(manifest("6.2.0", server.url("/i.sh"), key.signature(installer)));
    auto check = invoke(*host, "check_update");
    ASSERT_TRUE(settled(check));
    EXPECT_TRUE(check->ok);
    EXPECT_EQ(check->payload, "6.2.0");
    EXPECT_EQ(log.matching("发现新版本: v6.2.0").size(), 1u);
}

// The served installer differs from what was signed. Both progress log lines must appear exactly
// once before the install is rejected with the signature-mismatch text, and nothing may run.
TEST_F(CommandFixture, TamperedInstallLogsBothLinesThenRejects) {
    qmtest::LogCapture log;
    serve_manifest(manifest("6.2.0", server.url("/i.sh"), key.signature(installer)));
    server.set("/i.sh", {200, installer + "echo extra\n"});
    auto install = invoke(*host, "install_update");
    ASSERT_TRUE(settled(install));
    EXPECT_FALSE(install->ok);
    EXPECT_NE(install->payload.get<std::string>().find("安装程序与签名不符"), std::string::npos);
    EXPECT_EQ(log.matching("正在安装更新 v6.2.0 ...").size(), 1u);
    EXPECT_EQ(log.matching("更新安装完成，准备重启").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(CommandFixture, SecondInstallWhileOneRunsIsRefused) {
    serve_manifest(manifest("6.2.0", server.url("/i.sh"), key.signature(installer)));
    // A slow, tampered download keeps the first install busy and then fails it.
    server.set("/i.sh", {200, installer + "echo extra\n", std::chrono::milliseconds(1500)});
    auto first = invoke(*host, "install_update");
    // The 200 ms pause lets the first install start its 1500 ms download before the second is
    // sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto second = invoke(*host, "install_update");
    ASSERT_TRUE(settled(second));
    EXPECT_FALSE(second->ok);
    EXPECT_EQ(second->payload, "已有更新正在安装，请等待其完成");
    // The second is awaited first, so its refusal is observed while the first is still inside its
    // delayed download.
    ASSERT_TRUE(settled(first));
    EXPECT_FALSE(first->ok);
    // Once the first has ended, installing is possible again.
    auto third = invoke(*host, "install_update");
    ASSERT_TRUE(settled(third));
    // The third install gets past the busy check and fails on the signature, just as the first
    // did.
    EXPECT_NE(third->payload.get<std::string>().find("安装程序与签名不符"), std::string::npos);
}

// The manifest answer is delayed 500 ms, so both command checks and the tray check start while one
// fetch is in flight. One server hit and one tray log line show that all three shared that fetch.
TEST_F(CommandFixture, TheTraysCheckSharesTheFetchOfACheckInFlight) {
    qmtest::LogCapture log;
    const std::string path = "/updates/latest.json";
    server.set(path, {200, manifest("6.2.0", server.url("/i.sh"), key.signature(installer)).dump(),
                      std::chrono::milliseconds(500)});
    const auto tray_lines = [&] {
        return log.matching("[quenmar::tray] 托盘: 发现新版本 v6.2.0").size();
    };
    auto first = invoke(*host, "check_update");
    quenmar::handle_tray_menu_event(*host, "check_update");
    auto second = invoke(*host, "check_update");
    ASSERT_TRUE(settled(first));
    ASSERT_TRUE(settled(second));
    EXPECT_EQ(first->payload, "6.2.0");
    EXPECT_EQ(second->payload, "6.2.0");
    // The tray path has no responder, so its log line is polled for instead of counted at once.
    ASSERT_TRUE(qmtest::wait_until([&] { return tray_lines() == 1; }));
    EXPECT_EQ(server.hits(path), 1);
    // Once it has ended, the next check fetches again.
    quenmar::handle_tray_menu_event(*host, "check_update");
    // After the shared fetch has ended, a new tray check makes a second request and logs a second
    // tray line.
    ASSERT_TRUE(qmtest::wait_until([&] { return tray_lines() == 2; }));
    EXPECT_EQ(server.hits(path), 2);
}

}  // namespace
