// Fatal errors: the panic line, the panic log file, exit code 101 and thread-confined failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <new>
#include <regex>
#include <stdexcept>

#include "fixtures.h"

// Set in a death test's child: the next allocation crashes, as a fault inside the allocator.
static std::atomic<bool> g_crash_in_new{false};

void* operator new(std::size_t size) {
    if (g_crash_in_new) ::raise(SIGSEGV);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using qmtest::read_file;
using qmtest::ScopedEnv;
using qmtest::TempDir;
using testing::ContainsRegex;
using testing::HasSubstr;

// Records what reaches the hook; the hook is a plain function pointer, hence the globals.
std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<qm::PanicInfo> g_seen;

void record(const qm::PanicInfo& info) {
    {
        std::lock_guard lock(g_mutex);
        g_seen.push_back(info);
    }
    g_cv.notify_all();
}

class RecordingHook {
public:
    RecordingHook() {
        std::lock_guard lock(g_mutex);
        g_seen.clear();
        qm::set_panic_hook(record);
    }
    ~RecordingHook() { qm::set_panic_hook(nullptr); }
    std::vector<qm::PanicInfo> seen() const {
        std::lock_guard lock(g_mutex);
        return g_seen;
    }
    bool wait_for(size_t count) const {
        std::unique_lock lock(g_mutex);
        return g_cv.wait_for(lock, std::chrono::seconds(5), [&] { return g_seen.size() >= count; });
    }
};

std::string without_time(const qm::PanicInfo& info) {
    return quenmar::format_panic_line("T", info);
}

const std::regex kPanicLine(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[PANIC\] .* at .*)");

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));  // unterminated: reported as its own line
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

TEST(PanicLine, MessageAndLocationOrTheirFallbacks) {
    const qm::PanicLocation where{"src/startup.cpp", 42, 7};
    const struct {
        qm::PanicInfo info;
        const char* expected;
    } cases[] = {
        {{"boom", where}, "[2024-01-02 03:04:05.678] [PANIC] boom at src/startup.cpp:42:7\n"},
        {{std::nullopt, where},
         "[2024-01-02 03:04:05.678] [PANIC] unknown panic payload at src/startup.cpp:42:7\n"},
        {{"boom", std::nullopt}, "[2024-01-02 03:04:05.678] [PANIC] boom at unknown\n"},
        {{std::nullopt, std::nullopt},
         "[2024-01-02 03:04:05.678] [PANIC] unknown panic payload at unknown\n"},
        {{"", std::nullopt}, "[2024-01-02 03:04:05.678] [PANIC]  at unknown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(quenmar::format_panic_line("2024-01-02 03:04:05.678", c.info), c.expected);
    }
}

TEST(PanicLine, EachKindOfPayloadReachesTheHookOnceWithItsText) {
    unsigned panic_line = 0;
    const struct {
        const char* name;
        std::function<void()> body;
        std::string expected;  // the line with time "T"; "@" stands for this file's location
    } cases[] = {
        {"panic()",
         [&] {
             panic_line = __LINE__ + 1;  // the line of the call below
             qm::panic("deliberate stop");
         },
         "[T] [PANIC] deliberate stop at @"},
        {"std::exception", [] { throw std::runtime_error("disk full"); },
         "[T] [PANIC] disk full at unknown\n"},
        {"std::string", [] { throw std::string("text payload"); },
         "[T] [PANIC] text payload at unknown\n"},
        {"const char*", [] { throw "literal payload"; },
         "[T] [PANIC] literal payload at unknown\n"},
        {"int", [] { throw 42; }, "[T] [PANIC] unknown panic payload at unknown\n"},
        {"struct", [] { throw qm::PanicLocation{}; },
         "[T] [PANIC] unknown panic payload at unknown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHook hook;
        EXPECT_FALSE(qm::catch_panic(c.body));
        const auto seen = hook.seen();
        ASSERT_EQ(seen.size(), 1u);
        std::string expected = c.expected;
        if (expected.ends_with("@")) {
            ASSERT_TRUE(seen[0].location);
            EXPECT_EQ(seen[0].location->file, __FILE__);
            EXPECT_EQ(seen[0].location->line, panic_line);
            EXPECT_GT(seen[0].location->column, 0u);
            expected.pop_back();
            expected += std::string(__FILE__) + ":" + std::to_string(panic_line) + ":" +
                        std::to_string(seen[0].location->column) + "\n";
        }
        EXPECT_EQ(without_time(seen[0]), expected);
    }
}

TEST(PanicLog, AppendsEveryFaultToTheFileInTheTemporaryFolder) {
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path().string());
    EXPECT_EQ(quenmar::panic_log_path(), tmp.path().string() + "/quenmar-panic.log");
    qmtest::write_file(tmp / "quenmar-panic.log", "earlier run\n");

    testing::internal::CaptureStderr();
    quenmar::log_panic({"first fault", qm::PanicLocation{"src/a.cpp", 1, 2}});
    quenmar::log_panic({std::nullopt, std::nullopt});
    const std::string err = testing::internal::GetCapturedStderr();

    const auto lines = split_lines(err);
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_TRUE(std::regex_match(lines[0], kPanicLine)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("] [PANIC] first fault at src/a.cpp:1:2")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("] [PANIC] unknown panic payload at unknown")) << lines[1];
    // Appended, never truncated, and the same bytes as on standard error.
    EXPECT_EQ(read_file(tmp / "quenmar-panic.log"), "earlier run\n" + err);
}

unsigned mode_of(const std::filesystem::path& p) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The temporary folder is shared with other users: what they put in the log's place gets
// nothing written into it, and a new log is the user's alone whatever the umask.
TEST(PanicLog, ALinkOrAnotherUsersFileInItsPlaceGetsNothingAndANewLogIs0600) {
    struct Row {
        const char* name;
        std::function<void(const TempDir&)> place;  // what lies at quenmar-panic.log before
        bool written;
        bool needs_root;
    };
    const auto log = [](const TempDir& tmp) { return tmp / "quenmar-panic.log"; };
    const Row rows[] = {
        {"nothing: a new file", [](const TempDir&) {}, true, false},
        {"the user's own file", [&](const TempDir& tmp) { qmtest::write_file(log(tmp), "old\n"); },
         true, false},
        {"a link to a file",
         [&](const TempDir& tmp) {
             qmtest::write_file(tmp / "victim", "victim\n");
             std::filesystem::create_symlink(tmp / "victim", log(tmp));
         },
         false, false},
        {"a link to nothing yet",
         [&](const TempDir& tmp) { std::filesystem::create_symlink(tmp / "victim", log(tmp)); },
         false, false},
        {"another user's file",
         [&](const TempDir& tmp) {
             qmtest::write_file(log(tmp), "theirs\n");
             ASSERT_EQ(::chown(log(tmp).c_str(), 65534, 65534), 0);
             ::chmod(log(tmp).c_str(), 0666);
         },
         false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.needs_root && ::geteuid() != 0) continue;  // only root can give a file away
        TempDir tmp;
        ScopedEnv env("TMPDIR", tmp.path().string());
        r.place(tmp);
        const std::string before = read_file(log(tmp));
        const std::string victim_before = read_file(tmp / "victim");
        const mode_t old_umask = ::umask(0);
        testing::internal::CaptureStderr();
        quenmar::log_panic({"fault", std::nullopt});
        const std::string err = testing::internal::GetCapturedStderr();
        ::umask(old_umask);
        EXPECT_THAT(err, HasSubstr("[PANIC] fault at unknown"));  // standard error always
        EXPECT_EQ(read_file(tmp / "victim"), victim_before);
        EXPECT_EQ(std::filesystem::exists(tmp / "victim"), !victim_before.empty())
            << "a link's target was created";
        if (r.written) {
            EXPECT_EQ(read_file(log(tmp)), before + err);
            if (before.empty()) EXPECT_EQ(mode_of(log(tmp)), 0600u);
        } else {
            EXPECT_EQ(read_file(log(tmp)), before);
        }
    }
}

struct FolderName {
    const char* name;
    bool utf8;
};

// Points TMPDIR at a folder of each name and lets log_panic write (or not) into it.
void expect_panic_log_only_in_utf8_folders(std::initializer_list<FolderName> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
        TempDir tmp;
        const auto dir = tmp / c.name;
        std::filesystem::create_directory(dir);
        ScopedEnv env("TMPDIR", dir.string());
        const std::string path = quenmar::panic_log_path();
        testing::internal::CaptureStderr();
        quenmar::log_panic({"fault", std::nullopt});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("[PANIC] fault at unknown"));  // standard error always
        if (c.utf8) {
            EXPECT_EQ(path, dir.string() + "/quenmar-panic.log");
            EXPECT_EQ(read_file(dir / "quenmar-panic.log"), err);
        } else {
            EXPECT_EQ(path, "");
            EXPECT_TRUE(qmtest::list_dir(dir).empty());
        }
    }
}

TEST(PanicLog, ATemporaryFolderWhoseNameIsNotUtf8GetsNoFile) {
    expect_panic_log_only_in_utf8_folders({
        {"plain", true},
        {"日志 目录", true},
        {"\xf0\x9f\x93\x81", true},  // U+1F4C1
        {"\xff\xfe", false},         // never valid
        {"caf\xe9", false},          // Latin-1
        {"a\xe6\x97", false},        // truncated sequence
        {"\xc0\xaf", false},         // overlong "/" in two bytes
    });
}

// Byte patterns with a valid-looking lead byte that UTF-8 still forbids.
TEST(PanicLog, OverlongSurrogateAndOutOfRangeSequencesAreNotUtf8) {
    expect_panic_log_only_in_utf8_folders({
        {"\xe0\x80\xaf", false},      // overlong "/" in three bytes
        {"\xf0\x80\x80\xaf", false},  // overlong "/" in four bytes
        {"\xed\xa0\x80", false},      // UTF-16 surrogate U+D800
        {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xed\x9f\xbf", true},       // U+D7FF, just below the surrogates
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
    });
}

// Each case ends the forked child; the parent then reads the panic log the child left in the
// shared temporary folder, which shows the hook ran exactly once.
TEST(PanicDeathTest, AFatalErrorWhileBuildingTheContextExitsWith101) {
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path().string());
    EXPECT_EXIT(
        {
            qm::set_panic_hook(quenmar::log_panic);
            quenmar::build_context_on_own_thread(
                []() -> qm::AppContext { qm::panic("configuration unreadable"); });
        },
        testing::ExitedWithCode(101),
        testing::AllOf(
            ContainsRegex("\\] \\[PANIC\\] configuration unreadable at [^ "
                          "]*panic_test\\.cpp:[0-9]+:[0-9]+\n"),
            HasSubstr("error: the generated application context failed during creation\n")));
    const auto lines = split_lines(read_file(tmp / "quenmar-panic.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], kPanicLine)) << lines[0];
    EXPECT_THAT(lines[0], HasSubstr("[PANIC] configuration unreadable at "));
}

// The bodies let a failure escape a noexcept function on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
TEST(PanicDeathTest, AFailureThatLeavesTheMainThreadIsReportedOnce) {
    const struct {
        const char* name;
        void (*body)();
        std::function<bool(int)> ended;
        const char* line;  // regex of the one panic line, up to its line feed
    } cases[] = {
        {"panic() escaping", [] { [&]() noexcept { qm::panic("main thread gave up"); }(); },
         testing::ExitedWithCode(101),
         "\\[PANIC\\] main thread gave up at [^ ]*panic_test\\.cpp:[0-9]+:[0-9]+"},
        {"exception escaping",
         [] { [&]() noexcept { throw std::runtime_error("unhandled failure"); }(); },
         testing::ExitedWithCode(101), "\\[PANIC\\] unhandled failure at unknown"},
        {"fatal signal",
         [] {
             const rlimit no_core{0, 0};
             ::setrlimit(RLIMIT_CORE, &no_core);
             ::raise(SIGSEGV);
         },
         testing::KilledBySignal(SIGSEGV), "\\[PANIC\\] fatal signal 11 \\(SIGSEGV\\) at unknown"},
        // The handler must not allocate: here the allocator itself is where the crash happens,
        // and any allocation in the handler would crash again before the line is out.
        {"fatal signal inside the allocator",
         [] {
             const rlimit no_core{0, 0};
             ::setrlimit(RLIMIT_CORE, &no_core);
             g_crash_in_new = true;
             auto* p = new std::string(100, 'x');
             delete p;
         },
         testing::KilledBySignal(SIGSEGV), "\\[PANIC\\] fatal signal 11 \\(SIGSEGV\\) at unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        ScopedEnv env("TMPDIR", tmp.path().string());
        EXPECT_EXIT(
            {
                quenmar::install_panic_reporting();
                c.body();
            },
            c.ended, ContainsRegex(std::string(c.line) + "\n"));
        const auto lines = split_lines(read_file(tmp / "quenmar-panic.log"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_search(lines[0], std::regex(std::string(c.line) + "$"))) << lines[0];
    }
}

// The signal handler opens the log by itself, with the same care.
TEST(PanicDeathTest, AFatalSignalWritesNoLinkedFileAndANewLogIs0600) {
    const rlimit no_core{0, 0};
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link in the log's place" : "no file yet");
        TempDir tmp;
        ScopedEnv env("TMPDIR", tmp.path().string());
        qmtest::write_file(tmp / "victim", "victim\n");
        if (linked) std::filesystem::create_symlink(tmp / "victim", tmp / "quenmar-panic.log");
        EXPECT_EXIT(
            {
                ::umask(0);
                ::setrlimit(RLIMIT_CORE, &no_core);
                quenmar::install_panic_reporting();
                ::raise(SIGSEGV);
            },
            testing::KilledBySignal(SIGSEGV), "\\[PANIC\\] fatal signal 11");
        EXPECT_EQ(read_file(tmp / "victim"), "victim\n");
        if (!linked) {
            EXPECT_EQ(mode_of(tmp / "quenmar-panic.log"), 0600u);
            EXPECT_THAT(read_file(tmp / "quenmar-panic.log"), HasSubstr("fatal signal 11"));
        }
    }
}

#pragma GCC diagnostic pop

TEST(PanicThread, AFaultInsideAThreadEndsOnlyThatThreadAndIsReportedOnce) {
    const struct {
        const char* name;
        std::function<void()> body;
        const char* message;  // nullptr: no text payload; "" : the body succeeds
    } bodies[] = {
        {"panic()", [] { qm::panic("worker failed"); }, "worker failed"},
        {"exception", [] { throw std::logic_error("bad state"); }, "bad state"},
        {"non-text", [] { throw 7; }, nullptr},
        {"success", [] {}, ""},
    };
    for (const auto& b : bodies) {
        const bool fails = !b.message || *b.message;
        {
            SCOPED_TRACE(std::string("run_on_thread_and_join ") + b.name);
            RecordingHook hook;
            auto ran = qm::run_on_thread_and_join(b.body, 256 * 1024);
            ASSERT_TRUE(ran.has_value()) << ran.error().message;
            EXPECT_EQ(*ran, !fails);
            const auto seen = hook.seen();
            ASSERT_EQ(seen.size(), fails ? 1u : 0u);
            if (fails) {
                EXPECT_EQ(seen[0].message,
                          b.message ? std::optional<std::string>(b.message) : std::nullopt);
            }
        }
        {
            SCOPED_TRACE(std::string("spawn_thread ") + b.name);
            RecordingHook hook;
            std::atomic<bool> finished{false};
            auto started = qm::spawn_thread([&] {
                struct Mark {
                    std::atomic<bool>& flag;
                    ~Mark() { flag = true; }
                } mark{finished};
                b.body();
            });
            ASSERT_TRUE(started.has_value()) << started.error().message;
            ASSERT_TRUE(qmtest::wait_until([&] { return finished.load(); }));
            if (fails) {
                ASSERT_TRUE(hook.wait_for(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // no second report
            const auto seen = hook.seen();
            ASSERT_EQ(seen.size(), fails ? 1u : 0u);
            if (fails) {
                EXPECT_EQ(seen[0].message,
                          b.message ? std::optional<std::string>(b.message) : std::nullopt);
            }
        }
    }
}

TEST(Poisonable, OnlyAFailureWhileTheGuardIsHeldPoisonsTheLock) {
    RecordingHook hook;
    qm::Poisonable<int> value(1);
    {
        auto guard = value.lock();
        ASSERT_TRUE(guard.has_value());
        **guard = 2;
    }
    // Caught inside the guard's scope: nothing failed "inside" as far as the lock can tell.
    {
        auto guard = value.lock();
        ASSERT_TRUE(guard.has_value());
        try {
            throw std::runtime_error("handled");
        } catch (const std::exception&) {
        }
    }
    // Taken while another failure is already unwinding: that failure is not this guard's.
    try {
        struct LocksDuringUnwind {
            qm::Poisonable<int>& v;
            ~LocksDuringUnwind() {
                auto guard = v.lock();
                if (guard) **guard = 3;
            }
        } during{value};
        throw std::runtime_error("unrelated");
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(value.poisoned());
    {
        auto fine = value.lock();
        ASSERT_TRUE(fine.has_value());
        EXPECT_EQ(**fine, 3);
    }

    auto ran = qm::run_on_thread_and_join(
        [&] {
            auto guard = value.lock();
            **guard = 4;
            qm::panic("failed while holding the lock");
        },
        0);
    ASSERT_TRUE(ran.has_value());
    EXPECT_FALSE(*ran);
    EXPECT_TRUE(value.poisoned());
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto later = value.lock();
        ASSERT_FALSE(later.has_value());
        EXPECT_EQ(later.error().message, "poisoned lock: another task failed inside");
    }
}

}  // namespace
