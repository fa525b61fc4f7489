// The token key across starts: which key store answers changes between them, and the key that
// protects the stored token must still be found. The key file is the real one in a private
// folder; the Secret Service is a stand-in that can be reachable or not at each start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "fixtures.h"
#include "src/commands/session.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm::platform::KeyStore;
using qm::platform::TokenKey;
using qmtest::LogCapture;
using qmtest::read_file;
using qmtest::TempDir;
using qmtest::write_file;
using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* kNoService =
    "The name org.freedesktop.secrets was not provided by any .service files";

// What the stand-in Secret Service keeps; it outlives the protections made over it, the way the
// keyring outlives the host.
struct Keyring {
    std::atomic<bool> reachable = true;
    std::optional<TokenKey> key;
    int stores = 0;
    std::atomic<int> lookups = 0;
    // While set, a lookup waits for it (a keyring slow to answer), at most 10 s.
    std::shared_future<void> slow;
};

class FakeSecretService : public KeyStore {
public:
    explicit FakeSecretService(std::shared_ptr<Keyring> ring) : ring_(std::move(ring)) {}
    Lookup lookup() override {
        ++ring_->lookups;
        if (ring_->slow.valid()) ring_->slow.wait_for(std::chrono::seconds(10));
        if (!ring_->reachable) return {State::Unreachable, {}, kNoService};
        if (!ring_->key) return {};
        return {State::Found, *ring_->key, {}};
    }
    qm::Status store(const TokenKey& key) override {
        if (!ring_->reachable) return qm::fail(kNoService);
        ring_->key = key;
        ++ring_->stores;
        return {};
    }
    qm::Status remove() override {
        if (!ring_->reachable) return qm::fail(kNoService);
        ring_->key.reset();
        return {};
    }

private:
    std::shared_ptr<Keyring> ring_;
};

unsigned mode_of(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Runs the test body inside `dir` and goes back afterwards.
class ScopedCwd {
public:
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    fs::path old_;
};

// One start of the host: whether the Secret Service answers, and what the token store asks.
struct Start {
    bool service;
    enum { Save, Open } op;
    // Open: the error's text, or null when the token saved last must come back.
    const char* error = nullptr;
    bool reprotect = false;  // Open: the value must be protected again
    // Afterwards: a key kept by the Secret Service (reachable or not), and the key file.
    bool service_key = false;
    bool key_file = false;
    const char* warning = nullptr;  // a warning line this start must log
};

TEST(TokenKey, TheKeyThatProtectsTheTokenIsFoundWhateverAnswersAtEachStart) {
    const struct {
        const char* name;
        std::optional<std::string> key_file;  // there before the first start
        bool lost_token;                      // the store holds a token whose key is lost
        std::vector<Start> starts;
    } cases[] = {
        {"key file only",
         std::nullopt,
         false,
         {
             {false, Start::Save, nullptr, false, false, true,
              "[WARN] [platform::data_protection] Secret Service 不可用（The name "
              "org.freedesktop.secrets"},
             {false, Start::Open, nullptr, false, false, true},
             {false, Start::Open, nullptr, false, false, true},
         }},
        {"key file, then the Secret Service: the key moves there",
         std::nullopt,
         false,
         {
             {false, Start::Save, nullptr, false, false, true},
             {true, Start::Open, nullptr, false, true, false},
             {true, Start::Open, nullptr, false, true, false},
             // Gone with the key file: not reachable, and no second key is made for it.
             {false, Start::Open, "no token key can be reached", false, true, false},
             {true, Start::Open, nullptr, false, true, false},
         }},
        {"Secret Service, then none, then a login without it, then the Secret Service again",
         std::nullopt,
         false,
         {
             {true, Start::Save, nullptr, false, true, false},
             {false, Start::Open, "no token key can be reached", false, true, false},
             {false, Start::Save, nullptr, false, true, true},
             // Opened only with the key file: protected again under the Secret Service's key.
             {true, Start::Open, nullptr, true, true, false},
             {true, Start::Open, nullptr, false, true, false},
             {false, Start::Open, "no token key can be reached", false, true, false},
         }},
        {"a login with both keys there protects under the Secret Service's",
         std::nullopt,
         false,
         {
             {true, Start::Save, nullptr, false, true, false},
             {false, Start::Save, nullptr, false, true, true},
             {true, Start::Save, nullptr, false, true, false},
             {true, Start::Open, nullptr, false, true, false},
         }},
        {"damaged key file: opening fails, the next login replaces it",
         std::string("short"),
         true,
         {
             {false, Start::Open, "is damaged", false, false, true},
             {false, Start::Save, nullptr, false, false, true,
              "令牌密钥文件已损坏，已换成新的密钥"},
             {false, Start::Open, nullptr, false, false, true},
         }},
        {"empty key file",
         std::string(),
         false,
         {
             {false, Start::Save, nullptr, false, false, true,
              "令牌密钥文件已损坏，已换成新的密钥"},
             {false, Start::Open, nullptr, false, false, true},
             {true, Start::Open, nullptr, false, true, false},
         }},
        {"damaged key file with the Secret Service: the key goes there and the file goes",
         std::string(40, 'x'),
         false,
         {
             {true, Start::Save, nullptr, false, true, false},
             {true, Start::Open, nullptr, false, true, false},
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path key_file = tmp / "key" / ".token-key";
        if (c.key_file) {
            write_file(key_file, *c.key_file);
            fs::permissions(key_file, fs::perms(0644));
        }
        auto ring = std::make_shared<Keyring>();
        std::optional<std::string> stored;  // the protected token as the store holds it
        std::string saved;                  // the token it holds
        if (c.lost_token)
            stored = *qm::platform::make_key_file_protection(tmp / "lost")->protect("lost");
        int n = 0;
        for (const Start& s : c.starts) {
            SCOPED_TRACE(testing::Message() << "start " << ++n);
            LogCapture log("warn");
            ring->reachable = s.service;
            auto keys =
                qm::platform::make_data_protection(std::make_unique<FakeSecretService>(ring),
                                                   qm::platform::make_key_file_store(tmp / "key"));
            if (s.op == Start::Save) {
                saved = "token-" + std::to_string(n);
                auto sealed = keys->protect(saved);
                ASSERT_TRUE(sealed) << sealed.error().message;
                EXPECT_THAT(*sealed, StartsWith("qm-protected:v1:"));
                stored = *sealed;
                keys->stored();
            } else {
                ASSERT_TRUE(stored) << "the case opens before anything was saved";
                auto opened = keys->unprotect(*stored);
                if (s.error) {
                    ASSERT_FALSE(opened);
                    EXPECT_THAT(opened.error().message, HasSubstr(s.error));
                } else {
                    ASSERT_TRUE(opened) << opened.error().message;
                    EXPECT_EQ(opened->plain, saved);
                    EXPECT_EQ(opened->reprotect, s.reprotect);
                    if (opened->reprotect) {
                        auto sealed = keys->protect(opened->plain);
                        ASSERT_TRUE(sealed) << sealed.error().message;
                        stored = *sealed;
                        keys->stored();
                    }
                }
            }
            EXPECT_EQ(ring->key.has_value(), s.service_key);
            EXPECT_EQ(fs::exists(key_file), s.key_file);
            if (s.key_file && !s.error) {  // a whole key, whatever was there before
                EXPECT_EQ(fs::file_size(key_file), 32u);
                EXPECT_EQ(mode_of(key_file), 0600u);
            }
            if (s.warning) {
                EXPECT_FALSE(log.matching(s.warning).empty()) << s.warning;
            }
        }
        // Only ever one key in the Secret Service: a move or a first key, never a replacement.
        EXPECT_LE(ring->stores, 1);
        // The key file's writes leave nothing else behind.
        for (const auto& name : qmtest::list_dir(tmp / "key")) EXPECT_EQ(name, ".token-key");
    }
}

TEST(TokenKey, IsNeverKeptInTheWorkingDirectory) {
    TempDir tmp;
    ScopedCwd cwd(tmp.path());
    for (const char* dir : {"", ".", "key"}) {
        SCOPED_TRACE(testing::Message() << "'" << dir << "'");
        auto keys = qm::platform::make_key_file_protection(dir);
        auto sealed = keys->protect("tok");
        ASSERT_FALSE(sealed);
        EXPECT_EQ(sealed.error().message,
                  "the token key folder \"" + std::string(dir) + "\" is not an absolute path");
        // With a Secret Service the key is kept there and the folder is never touched.
        auto ring = std::make_shared<Keyring>();
        auto served = qm::platform::make_data_protection(std::make_unique<FakeSecretService>(ring),
                                                         qm::platform::make_key_file_store(dir));
        auto ok = served->protect("tok");
        ASSERT_TRUE(ok) << ok.error().message;
        EXPECT_EQ(served->unprotect(*ok)->plain, "tok");
    }
    EXPECT_TRUE(qmtest::list_dir(tmp.path()).empty());
}

// The same changes of key source through the host's commands: get_token stores the token again
// when it opened only with the key file's key.
TEST(TokenKey, TheHostStoresTheTokenAgainUnderTheSecretServicesKey) {
    TempDir tmp;
    qmtest::ScopedEnv data_home("XDG_DATA_HOME", (tmp / "data").string());
    const fs::path store_file = tmp / "data" / qmtest::kIdentifier / "quenmar.json";
    const fs::path key_file = tmp / "key" / ".token-key";
    auto ring = std::make_shared<Keyring>();
    const auto start = [&](bool service) {
        ring->reachable = service;
        auto host = std::make_unique<qmtest::HeadlessHost>(qmtest::small_context(), tmp / "key");
        host->app().state<quenmar::TokenProtection>().set(
            qm::platform::make_data_protection(std::make_unique<FakeSecretService>(ring),
                                               qm::platform::make_key_file_store(tmp / "key")));
        return host;
    };
    const auto token_text = [&] { return json::parse(read_file(store_file))["SessionToken"]; };

    EXPECT_TRUE(start(true)->call("set_token", {{"token", "tok-1"}}).ok);
    {
        auto host = start(false);
        const auto out = host->call("get_token");
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, "未找到 SessionToken");
        EXPECT_TRUE(host->call("set_token", {{"token", "tok-2"}}).ok);
    }
    ASSERT_TRUE(fs::exists(key_file));
    const json under_file_key = token_text();

    const auto out = start(true)->call("get_token");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.payload, "tok-2");
    EXPECT_NE(token_text(), under_file_key);
    EXPECT_FALSE(fs::exists(key_file));

    // Now under the Secret Service's key: read without being written again.
    const json moved = token_text();
    const auto again = start(true)->call("get_token");
    EXPECT_EQ(again.payload, "tok-2");
    EXPECT_EQ(token_text(), moved);
    EXPECT_EQ(ring->stores, 1);
}

// The page logs out when it finds no token. A token whose key is in a Secret Service that did
// not answer at this start stays for the next start; one whose key is lost goes.
TEST(TokenKey, ALogoutWithoutATokenKeepsOneWhoseKeyWasOutOfReach) {
    const struct {
        const char* name;
        bool service_later;  // the Secret Service answers at the start after the logout
        bool kept;
    } cases[] = {
        {"key in a Secret Service that does not answer", true, true},
        {"key lost with its key file", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        qmtest::ScopedEnv data_home("XDG_DATA_HOME", (tmp / "data").string());
        const fs::path store_file = tmp / "data" / qmtest::kIdentifier / "quenmar.json";
        auto ring = std::make_shared<Keyring>();
        const auto start = [&](bool service) {
            ring->reachable = service;
            auto host =
                std::make_unique<qmtest::HeadlessHost>(qmtest::small_context(), tmp / "key");
            std::unique_ptr<KeyStore> preferred;
            if (c.service_later) preferred = std::make_unique<FakeSecretService>(ring);
            host->app().state<quenmar::TokenProtection>().set(qm::platform::make_data_protection(
                std::move(preferred), qm::platform::make_key_file_store(tmp / "key")));
            return host;
        };
        EXPECT_TRUE(start(true)->call("set_token", {{"token", "tok-1"}}).ok);
        if (!c.service_later) fs::remove(tmp / "key" / ".token-key");
        json doc = json::parse(read_file(store_file));
        doc["stationId"] = "S-1";
        write_file(store_file, doc.dump());
        {
            LogCapture log;
            auto host = start(false);
            EXPECT_FALSE(host->call("get_token").ok);
            EXPECT_TRUE(host->call("clear_cache").ok);
            EXPECT_EQ(host->call("get_station_id").payload, nullptr);
            const json after = json::parse(read_file(store_file));
            EXPECT_EQ(after.contains("SessionToken"), c.kept) << after.dump();
            if (c.kept) {
                EXPECT_EQ(after["SessionToken"], doc["SessionToken"]);
            }
            EXPECT_EQ(log.matching("已保留加密的 SessionToken").size(), c.kept ? 1u : 0u);
            EXPECT_EQ(log.matching("] [INFO] [quenmar::commands] 本地缓存已清除\n").size(), 1u);
        }
        const auto later = start(true)->call("get_token");
        EXPECT_EQ(later.ok, c.kept) << qmtest::describe(later);
        if (c.kept) {
            EXPECT_EQ(later.payload, "tok-1");
        }
    }
}

// A keyring slow to answer holds up the token's call only: the calling (GUI) thread is free and
// other commands answer meanwhile.
TEST(TokenKey, ASlowKeyringDoesNotHoldTheCallingThread) {
    TempDir tmp;
    qmtest::ScopedEnv data_home("XDG_DATA_HOME", (tmp / "data").string());
    auto ring = std::make_shared<Keyring>();
    qmtest::HeadlessHost host(qmtest::small_context(), tmp / "key");
    host.app().state<quenmar::TokenProtection>().set(qm::platform::make_data_protection(
        std::make_unique<FakeSecretService>(ring), qm::platform::make_key_file_store(tmp / "key")));
    std::promise<void> answer;
    ring->slow = answer.get_future().share();
    std::atomic<bool> settled = false;
    qm::Invocation call;
    call.command = "set_token";
    call.args = {{"token", "tok-slow"}};
    call.window = "main";
    call.is_local = true;
    call.responder = qm::Responder("set_token", [&](bool, const json&) { settled = true; });
    host.app().dispatch(std::move(call));
    EXPECT_FALSE(settled);
    EXPECT_EQ(host.call("get_dnd").payload, false);
    EXPECT_FALSE(settled);
    answer.set_value();
    EXPECT_TRUE(qmtest::wait_until([&] { return settled.load(); }));
    ring->slow = {};
    EXPECT_EQ(host.call("get_token").payload, "tok-slow");
}

// A start with a stored token asks the keyring for its key before the page asks for the token,
// once; a start without one leaves the keyring alone.
TEST(TokenKey, TheStartAsksForAStoredTokensKeyBeforeThePageDoes) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "a stored token" : "none stored");
        TempDir tmp;
        qmtest::ScopedEnv data_home("XDG_DATA_HOME", (tmp / "data").string());
        auto ring = std::make_shared<Keyring>();
        const auto start = [&] {
            auto host =
                std::make_unique<qmtest::HeadlessHost>(qmtest::small_context(), tmp / "key");
            host->app().state<quenmar::TokenProtection>().set(
                qm::platform::make_data_protection(std::make_unique<FakeSecretService>(ring),
                                                   qm::platform::make_key_file_store(tmp / "key")));
            return host;
        };
        if (stored) {
            EXPECT_TRUE(start()->call("set_token", {{"token", "tok-1"}}).ok);
        }
        ring->lookups = 0;

        auto host = start();
        quenmar::prepare_token_read(host->app());
        if (stored) {
            EXPECT_TRUE(qmtest::wait_until([&] { return ring->lookups == 1; }));
        }
        // The page's call is queued behind the lookup and answers without another.
        const auto out = host->call("get_token");
        EXPECT_EQ(out.ok, stored);
        EXPECT_EQ(out.payload, stored ? json("tok-1") : json("未找到 SessionToken"));
        EXPECT_EQ(ring->lookups, stored ? 1 : 0);
    }
}

// The store's commands answer in the order they came, though they run off the GUI thread.
TEST(TokenKey, StoreCommandsKeepTheirOrder) {
    TempDir tmp;
    qmtest::ScopedEnv data_home("XDG_DATA_HOME", (tmp / "data").string());
    qmtest::HeadlessHost host(qmtest::small_context(), tmp / "key");
    std::vector<std::string> answers;
    std::mutex mutex;
    const auto send = [&](const std::string& command, json args) {
        qm::Invocation call;
        call.command = command;
        call.args = std::move(args);
        call.window = "main";
        call.is_local = true;
        call.responder = qm::Responder(command, [&, command](bool ok, const json& payload) {
            std::lock_guard lock(mutex);
            answers.push_back(command + (ok ? " " : " ! ") + payload.dump());
        });
        host.app().dispatch(std::move(call));
    };
    send("set_token", {{"token", "tok-a"}});
    send("get_token", json::object());
    send("clear_cache", json::object());
    send("get_token", json::object());
    send("get_station_id", json::object());
    ASSERT_TRUE(qmtest::wait_until([&] {
        std::lock_guard lock(mutex);
        return answers.size() == 5;
    }));
    EXPECT_THAT(answers,
                testing::ElementsAre("set_token null", "get_token \"tok-a\"", "clear_cache null",
                                     "get_token ! \"未找到 SessionToken\"", "get_station_id null"));
}

}  // namespace
