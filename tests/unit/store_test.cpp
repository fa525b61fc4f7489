// The settings store (debounced, atomic, pretty-printed) and the session token kept in it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qmtest::HeadlessHost;
using qmtest::list_dir;
using qmtest::LogCapture;
using qmtest::Outcome;
using qmtest::read_file;
using qmtest::ScopedEnv;
using qmtest::TempDir;
using qmtest::write_file;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Returns only the permission bits (for example 0600) of what the path names, following a link. A
// path that cannot be stat'ed gives 0, so a missing file fails any mode check instead of matching
// it.
unsigned mode_of(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// ---- Store ----------------------------------------------------------------------------------

TEST(Store, SerialisesWithTwoSpacesAndEmptyAsBraces) {
    // Each object is paired with its exact file text. Keys come out sorted ("flags" before
    // "stationId"), each nesting level adds two spaces, an empty object stays "{}" even when
    // nested, and non-ASCII text is written as is rather than escaped.
    const struct {
        json object;
        const char* text;
    } cases[] = {
        {json::object(), "{}"},
        {{{"a", 1}}, "{\n  \"a\": 1\n}"},
        {{{"stationId", "S-1"}, {"flags", {{"dnd", true}, {"list", {1, 2}}}}},
         "{\n  \"flags\": {\n    \"dnd\": true,\n    \"list\": [\n      1,\n      2\n    ]\n  },\n"
         "  \"stationId\": \"S-1\"\n}"},
        {{{"名称", "免打扰"}, {"empty", json::object()}},
         "{\n  \"empty\": {},\n  \"名称\": \"免打扰\"\n}"},
    };
    // Each case is checked twice, through serialize_store and through a saved Store, so both paths
    // must produce the same bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qm::serialize_store(c.object), c.text);
        TempDir tmp;
        {
            // The inner scope destroys the store before the file is read. The text is already on
            // disk from save(), not from a write on destruction.
            qm::Store store(tmp / "s.json");
            // For the empty object no key is set, so saving an untouched store must still write
            // "{}".
            for (const auto& [k, v] : c.object.items()) store.set(k, v);
            ASSERT_TRUE(store.save().has_value());
        }
        EXPECT_EQ(read_file(tmp / "s.json"), c.text);
    }
}

TEST(Store, AMissingUnreadableOrNonObjectFileGivesAnEmptyStoreThatTheNextSaveReplaces) {
    // Each row gives the file's state before opening and the value "a" must then have. Only a
    // complete JSON object yields a=1; trailing text after a valid object counts as unreadable
    // too.
    const struct {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file; "<dir>": a folder in its place
        std::optional<json> a;
    } cases[] = {
        {"missing", std::nullopt, std::nullopt}, {"empty file", "", std::nullopt},
        {"corrupt", "{\"a\": 1,", std::nullopt}, {"array", "[1, 2]", std::nullopt},
        {"string", "\"a\"", std::nullopt},       {"number", "42", std::nullopt},
        {"null", "null", std::nullopt},          {"trailing garbage", "{\"a\": 1} x", std::nullopt},
        {"object", "{\"a\": 1}", json(1)},       {"folder", "<dir>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const auto path = tmp / "s.json";
        // "<dir>" puts a folder where the file should be. A nullopt content compares unequal to it
        // and falls through to writing no file at all.
        if (c.content == "<dir>")
            fs::create_directory(path);
        else if (c.content)
            write_file(path, *c.content);
        qm::Store store(path);
        EXPECT_EQ(store.get("a"), c.a);
        if (c.content == "<dir>") continue;  // nothing to overwrite
        store.set("b", 2);
        ASSERT_TRUE(store.save().has_value());
        // The saved file keeps old keys only when they were read. In the corrupt case the old text
        // is replaced by just {"b": 2}, so unreadable content is lost at the first save.
        EXPECT_EQ(read_file(path), c.a ? "{\n  \"a\": 1,\n  \"b\": 2\n}" : "{\n  \"b\": 2\n}");
    }
}

// Polls for the file and reports when it appeared.
std::optional<steady_clock::time_point> appearance(const fs::path& p, milliseconds limit) {
    // Holds the time of the first poll that saw the file. That is an upper bound on when it
    // appeared, and it stays nullopt if the limit passes first.
    std::optional<steady_clock::time_point> seen;
    qmtest::wait_until(
        [&] {
            if (!fs::exists(p)) return false;
            seen = steady_clock::now();
            return true;
        },
        limit);
    return seen;
}

// Not before 100 ms, and before a store that waits a second after the same moment: a loaded
// machine delays both writes, not the order of their deadlines.
TEST(Store, AChangeIsWrittenAbout100msLater) {
    TempDir tmp;
    const auto path = tmp / "s.json";
    const auto slow_path = tmp / "slow.json";
    qm::Store store(path);
    // This store gets the same change at nearly the same moment but waits 1000 ms. Its write time
    // gives the upper bound that a fixed timeout could not give on a loaded machine.
    qm::Store slow(slow_path, milliseconds(1000));
    const auto before = steady_clock::now();
    store.set("dnd", true);
    slow.set("dnd", true);
    // Checked right after set(), to prove a change alone does not write.
    EXPECT_FALSE(fs::exists(path));
    const auto seen = appearance(path, milliseconds(10000));
    ASSERT_TRUE(seen) << "no auto-save within 10 s";
    EXPECT_GE(*seen - before, milliseconds(100));
    EXPECT_EQ(read_file(path), "{\n  \"dnd\": true\n}");
    ASSERT_TRUE(appearance(slow_path, milliseconds(10000))) << "the slow store never saved";
    EXPECT_LT(fs::last_write_time(path), fs::last_write_time(slow_path))
        << "the 100 ms store wrote after the one that waits a second";
}

// Seven changes about 100 ms apart take roughly 600 ms in all. A timer that did not restart would
// write about 400 ms after the first change, in the middle of the series.
TEST(Store, EachChangeRestartsTheWait) {
    // A longer delay than the default so that scheduling jitter cannot blur the steps.
    const milliseconds delay(400);
    TempDir tmp;
    const auto path = tmp / "s.json";
    qm::Store store(path, delay);
    steady_clock::time_point last{};
    for (int i = 1; i <= 7; ++i) {  // a change every 100 ms for 600 ms
        if (i > 1) {
            std::this_thread::sleep_for(milliseconds(100));
            // The file is asserted absent only when less than the delay has passed since the last
            // change. A sleep stretched past 400 ms by the scheduler may legitimately allow a
            // write.
            if (steady_clock::now() - last < delay) {
                EXPECT_FALSE(fs::exists(path)) << "written while changes kept coming, step " << i;
            }
        }
        last = steady_clock::now();
        store.set("n", i);
    }
    const auto seen = appearance(path, milliseconds(5000));
    ASSERT_TRUE(seen);
    // The wait is measured from the last change, not the first, which is what shows each set()
    // restarted it.
    EXPECT_GE(*seen - last, delay);
    EXPECT_EQ(read_file(path), "{\n  \"n\": 7\n}");
}

TEST(Store, SaveWritesAtOnceAndCancelsThePendingAutoSave) {
    TempDir tmp;
    const auto path = tmp / "s.json";
    {
        qm::Store store(path);
        store.set("a", 1);
        ASSERT_TRUE(store.save().has_value());
        EXPECT_EQ(read_file(path), "{\n  \"a\": 1\n}");
        // Had the auto-save stayed scheduled, it would overwrite this within 100 ms.
        write_file(path, "written by someone else");
        // 350 ms is well past the default 100 ms delay, so any auto-save still scheduled would
        // have fired by now.
        std::this_thread::sleep_for(milliseconds(350));
        EXPECT_EQ(read_file(path), "written by someone else");

        store.set("b", 2);
        // remove reports whether the key existed. Removing a key that is not there gives false and
        // schedules nothing visible.
        EXPECT_TRUE(store.remove("a"));
        EXPECT_FALSE(store.remove("missing"));
    }  // going away writes the pending change
    EXPECT_EQ(read_file(path), "{\n  \"b\": 2\n}");
}

// A 20 ms delay lets auto-saves interleave with the explicit saves at i = 1 and i = 3, so both
// kinds of write run against the same folder.
TEST(Store, WritesReplaceTheFileWholeAndLeaveNoTemporaryFiles) {
    TempDir tmp;
    const auto dir = tmp / "nested" / "data";  // created on the first save
    const auto path = dir / "s.json";
    {
        qm::Store store(path, milliseconds(20));
        for (int i = 0; i < 5; ++i) {
            store.set("k" + std::to_string(i), i);
            if (i % 2) {
                ASSERT_TRUE(store.save().has_value());
            }
        }
        store.set("last", true);
        ASSERT_TRUE(
            qmtest::wait_until([&] { return read_file(path).find("last") != std::string::npos; }));
    }
    // Only the target is left, so every write, explicit or automatic, removed or renamed its
    // temporary file.
    EXPECT_THAT(list_dir(dir), ElementsAre("s.json"));
    EXPECT_EQ(mode_of(path), 0600u);  // a new file is private to the user

    ::chmod(path.c_str(), 0644);
    // Called directly on a file made 0644 beforehand, so no Store tightens the mode on opening.
    ASSERT_TRUE(qm::write_file_atomically(path, "{}").has_value());
    EXPECT_EQ(mode_of(path), 0644u);  // an existing file keeps its mode
    EXPECT_EQ(read_file(path), "{}");

    // A rename that cannot happen (a folder is in the way) fails and cleans up after itself.
    const auto blocked = dir / "blocked.json";
    // The target is a non-empty folder, so renaming the temporary file over it must fail after the
    // temporary file was created.
    fs::create_directories(blocked / "inside");
    auto failed = qm::write_file_atomically(blocked, "{}");
    ASSERT_FALSE(failed.has_value());
    // The message names the path and then the system error text followed by "(os error N)".
    EXPECT_THAT(failed.error().message, StartsWith("无法写入 " + blocked.string() + ": "));
    EXPECT_THAT(failed.error().message, HasSubstr("(os error "));
    // No temporary file remains from the failed attempt, and the folder in the way is untouched.
    EXPECT_THAT(list_dir(dir), ElementsAre("blocked.json", "s.json"));
}

// The file holds the session token: a mode that lets others read it does not survive the
// store opening it, nor a save after someone widened it again.
TEST(Store, AFileReadableToOthersIsMadePrivateAgain) {
    struct Row {
        unsigned before;
        unsigned after;
    };
    // Any group or other bit, including execute, drops the mode to 0600, for example 0604 or 0755.
    // 0600 stays as it is, and 0400 has no such bits, so it is not widened to 0600.
    const Row rows[] = {{0644, 0600}, {0666, 0600}, {0604, 0600}, {0640, 0600},
                        {0755, 0600}, {0600, 0600}, {0400, 0400}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::oct << r.before);
        TempDir tmp;
        const auto path = tmp / "s.json";
        write_file(path, R"({"token":"t"})");
        ::chmod(path.c_str(), r.before);
        const LogCapture log;
        qm::Store store(path, milliseconds(10));
        EXPECT_EQ(mode_of(path), r.after) << "on opening";
        EXPECT_EQ(store.get("token"), json("t")) << "the content is read all the same";
        // Exactly one log line when the mode was tightened, none when it was already private.
        EXPECT_EQ(log.lines().size(), r.before == r.after ? 0u : 1u);
        if (r.before != r.after) EXPECT_THAT(log.lines().front(), HasSubstr("is 0600 again"));
        if (r.before == 0400) continue;  // read-only: a save's rename replaces it all the same
        ::chmod(path.c_str(), r.before);
        store.set("later", 1);
        ASSERT_TRUE(store.save().has_value());
        EXPECT_EQ(mode_of(path), r.after) << "after a save";
        EXPECT_THAT(read_file(path), HasSubstr("later"));
    }
}

// A link in the file's place is not followed to make its target private.
TEST(Store, ALinkInTheFilesPlaceLeavesItsTargetsModeAlone) {
    TempDir tmp;
    write_file(tmp / "elsewhere.txt", "{}");
    ::chmod((tmp / "elsewhere.txt").c_str(), 0644);
    fs::create_symlink(tmp / "elsewhere.txt", tmp / "s.json");
    {
        // Only opening and destroying is done through the link. Any mode tightening would land on
        // the target, which is checked directly afterwards.
        qm::Store store(tmp / "s.json");
    }
    EXPECT_EQ(mode_of(tmp / "elsewhere.txt"), 0644u);
}

// Only names of the form "." + file name + "." + six letters or digits, as mkstemp produces, are
// removed. Other lengths, other characters, other base names, a missing leading dot and folders
// all stay.
TEST(Store, OpeningRemovesTheLeftoversOfInterruptedSaves) {
    TempDir tmp;
    const auto path = tmp / "s.json";
    write_file(path, R"({"kept":1})");
    // What a save killed between mkstemp and rename leaves, next to look-alikes that stay.
    for (const char* name : {".s.json.a1B2c3", ".s.json.ZZZZZZ"}) write_file(tmp / name, "old");
    for (const char* name :
         {".s.json.abc", ".s.json.abcdefg", ".t.json.a1B2c3", "s.json.a1B2c3", ".s.json.ab-cd_"})
        write_file(tmp / name, "other");
    fs::create_directories(tmp / ".s.json.FOLDER");
    {
        qm::Store store(path);
        EXPECT_EQ(store.get("kept"), json(1));
    }
    EXPECT_THAT(list_dir(tmp.path()),
                ElementsAre(".s.json.FOLDER", ".s.json.ab-cd_", ".s.json.abc", ".s.json.abcdefg",
                            ".t.json.a1B2c3", "s.json", "s.json.a1B2c3"));
}

TEST(Store, AFolderThatBecameUnwritableKeepsTheOldContent) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a 0500 folder; the case needs a user";
    TempDir tmp;
    const auto dir = tmp / "data";
    const auto path = dir / "s.json";
    qm::Store store(path);
    store.set("a", 1);
    ASSERT_TRUE(store.save().has_value());
    ::chmod(dir.c_str(), 0500);
    store.set("a", 2);
    auto saved = store.save();
    ::chmod(dir.c_str(), 0700);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message,
              "无法写入 " + path.string() + ": Permission denied (os error 13)");
    // The failed save leaves the previous content and no partial file.
    EXPECT_EQ(read_file(path), "{\n  \"a\": 1\n}");
    EXPECT_THAT(list_dir(dir), ElementsAre("s.json"));
}

// ---- the session token ----------------------------------------------------------------------

// One user's data folder and the host over it; restart() starts a new host on the same files.
class TokenHost {
public:
    TokenHost() { start(); }
    // The host gets the key folder tmp/"key". It is created here in the constructor body, after
    // tmp, data_home and log exist, so XDG_DATA_HOME is already set when the host first reads its
    // store.
    void start() { host_.emplace(qmtest::small_context(), tmp / "key"); }
    void restart() {
        // The old host is destroyed first, so anything it still has pending reaches disk before
        // the new host reads the same files.
        host_.reset();
        start();
    }
    Outcome call(const std::string& command, json args = json::object()) {
        return host_->call(command, std::move(args));
    }
    fs::path store_file() const { return tmp / "data" / qmtest::kIdentifier / "quenmar.json"; }

    TempDir tmp;
    // Depends on tmp being declared above it, because members are initialised in declaration
    // order.
    ScopedEnv data_home{"XDG_DATA_HOME", (tmp / "data").string()};
    LogCapture log;

private:
    std::optional<HeadlessHost> host_;
};

// Settled but not ok, carrying the message the host gives when no usable token is found.
const Outcome kNoToken{true, false, "未找到 SessionToken"};
Outcome resolved(json value) { return {true, true, std::move(value)}; }

// Every call must settle; ok and payload are compared with the host's own description of the
// outcome on failure.
void expect_outcome(const Outcome& got, const Outcome& want) {
    EXPECT_TRUE(got.settled);
    EXPECT_EQ(got.ok, want.ok) << qmtest::describe(got);
    EXPECT_EQ(got.payload, want.payload) << qmtest::describe(got);
}

TEST(SessionToken, IsStoredProtectedReadBackAndSurvivesARestart) {
    const std::string token = "tok-Secret-7f3a9c";
    TokenHost t;
    expect_outcome(t.call("set_token", {{"token", token}}), resolved(nullptr));

    // Saved at once, not 100 ms later.
    const std::string text = read_file(t.store_file());
    // The plain token must never appear in the file; only its protected form is stored.
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    const json doc = json::parse(text);
    ASSERT_TRUE(doc.is_object());
    // A fresh store after set_token holds nothing but the protected token.
    EXPECT_EQ(doc.size(), 1u);
    ASSERT_TRUE(doc["SessionToken"].is_string());
    EXPECT_THAT(doc["SessionToken"].get<std::string>(), StartsWith("qm-protected:v1:"));
    EXPECT_THAT(text, StartsWith("{\n  \"SessionToken\": \"qm-protected:v1:"));
    EXPECT_EQ(mode_of(t.store_file()), 0600u);
    // The key file that protects the token is private to the user as well.
    EXPECT_EQ(mode_of(t.tmp / "key" / ".token-key"), 0600u);

    expect_outcome(t.call("get_token"), resolved(token));
    // The new host reads the token back from disk alone, which proves it was stored and can be
    // unprotected again.
    t.restart();
    expect_outcome(t.call("get_token"), resolved(token));

    const auto lines = t.log.lines();
    EXPECT_EQ(t.log.matching("] [INFO] [quenmar::commands] SessionToken 已更新\n").size(), 1u);
    // No log line may contain the plain token.
    for (const auto& l : lines) EXPECT_EQ(l.find(token), std::string::npos) << l;
}

TEST(SessionToken, AnswersFromWhatTheFileHolds) {
    // Protects a value under a key file in a different folder, so this host's own key cannot open
    // it and get_token must report no token.
    static const auto other_key = [](const fs::path& dir) {
        auto p = qm::platform::make_key_file_protection(dir / "someone-else");
        return json{{"SessionToken", *p->protect("tok-of-another-user")}}.dump();
    };
    static const struct {
        const char* name;
        std::function<std::optional<std::string>(const fs::path& tmp)> file;
        Outcome token;
        json station;
    } cases[] = {
        {"no file", [](auto&) { return std::nullopt; }, kNoToken, nullptr},
        {"number", [](auto&) { return R"({"SessionToken": 42, "stationId": 7})"; }, kNoToken,
         nullptr},
        {"null", [](auto&) { return R"({"SessionToken": null})"; }, kNoToken, nullptr},
        {"boolean", [](auto&) { return R"({"SessionToken": true})"; }, kNoToken, nullptr},
        {"other key name", [](auto&) { return R"({"sessionToken": "abc"})"; }, kNoToken, nullptr},
        {"legacy plain text",
         [](auto&) { return R"({"SessionToken": "legacy-plain-token", "stationId": "S-1"})"; },
         resolved("legacy-plain-token"), "S-1"},
        {"damaged protected value",
         [](auto&) { return R"({"SessionToken": "qm-protected:v1:%%%not-base64"})"; }, kNoToken,
         nullptr},
        {"protected with another key", other_key, kNoToken, nullptr},
        {"corrupt JSON", [](auto&) { return R"({"SessionToken": "abc", "stationId": )"; }, kNoToken,
         nullptr},
        {"not an object", [](auto&) { return R"(["SessionToken", "abc"])"; }, kNoToken, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TokenHost t;
        const auto content = c.file(t.tmp.path());
        if (content) write_file(t.store_file(), *content);
        expect_outcome(t.call("get_token"), c.token);
        expect_outcome(t.call("get_station_id"), resolved(c.station));
        // Reading never rewrites the file.
        std::this_thread::sleep_for(milliseconds(150));
        if (content)
            EXPECT_EQ(read_file(t.store_file()), *content);
        else
            EXPECT_FALSE(fs::exists(t.store_file()));
    }
}

TEST(SessionToken, ALegacyOrCorruptFileIsReplacedAtTheNextSet) {
    const struct {
        const char* name;
        const char* file;
        json kept;  // what else the store holds afterwards
    } cases[] = {
        {"legacy plain text",
         R"({"SessionToken": "legacy-plain-token", "stationId": "S-9"})",
         {{"stationId", "S-9"}}},
        {"corrupt JSON", R"({"SessionToken": "legacy-plain-token",)", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TokenHost t;
        write_file(t.store_file(), c.file);
        // The broken or legacy file is read before set_token, so the replacement happens on top of
        // what was loaded.
        t.call("get_token");
        expect_outcome(t.call("set_token", {{"token", "fresh-token"}}), resolved(nullptr));
        const std::string text = read_file(t.store_file());
        EXPECT_EQ(text.find("legacy-plain-token"), std::string::npos) << text;
        // The new token is not stored in plain text either.
        EXPECT_EQ(text.find("fresh-token"), std::string::npos) << text;
        json doc = json::parse(text);
        ASSERT_TRUE(doc.is_object());
        EXPECT_THAT(doc.value("SessionToken", ""), StartsWith("qm-protected:v1:"));
        doc.erase("SessionToken");
        // A legacy file keeps its other keys (stationId); a corrupt file could not be read, so
        // nothing else survives.
        EXPECT_EQ(doc, c.kept);
        expect_outcome(t.call("get_token"), resolved("fresh-token"));
    }
}

TEST(SessionToken, ClearCacheForgetsTokenAndStationOnly) {
    const struct {
        const char* name;
        std::optional<std::string> file;
        const char* after;
    } cases[] = {
        {"no file", std::nullopt, "{}"},
        {"token and station", R"({"SessionToken": "legacy-plain-token", "stationId": "S-1"})",
         "{}"},
        {"other settings stay",
         R"({"SessionToken": "legacy-plain-token", "stationId": "S-1", "theme": "dark"})",
         "{\n  \"theme\": \"dark\"\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TokenHost t;
        if (c.file) write_file(t.store_file(), *c.file);
        expect_outcome(t.call("clear_cache"), resolved(nullptr));
        EXPECT_EQ(read_file(t.store_file()), c.after);
        expect_outcome(t.call("get_token"), kNoToken);
        expect_outcome(t.call("get_station_id"), resolved(nullptr));
        // Each clear logs exactly one info line, whatever the file held.
        EXPECT_EQ(t.log.matching("] [INFO] [quenmar::commands] 本地缓存已清除\n").size(), 1u);
    }
}

}  // namespace
