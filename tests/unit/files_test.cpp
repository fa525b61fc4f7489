// The save dialogs, printing and the openers through the dispatcher of a headless host. The
// dialog is answered by a stand-in of the dialog facility; the programs the openers start are
// recording scripts first on PATH, so the real Linux backend is what runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
using testing::ElementsAre;
using testing::IsEmpty;

// What the stand-in dialog does with the request it is shown.
struct DialogAnswer {
    // Choose answers with path and Cancel answers with no path. Drop calls neither, so the
    // callback is released unanswered, which the commands report as "receiving on a closed
    // channel".
    enum Kind { Choose, Cancel, Drop } kind = Cancel;
    std::string path;
};

// Each test gets a temporary data folder and a PATH holding only the test's bin folder. A record
// folder is named for the scripts, and the host's save dialog is replaced with one driven by
// answer.
class Files : public testing::Test {
protected:
    TempDir tmp;
    ScopedEnv data_home{"XDG_DATA_HOME", (tmp / "data").string()};
    // PATH is replaced, not extended. A program not installed into bin cannot be found, and that
    // is how the missing-opener cases arise.
    ScopedEnv path_env{"PATH", (tmp / "bin").string()};
    ScopedEnv record_env{"QM_RECORD_DIR", (tmp / "record").string()};
    LogCapture log;
    HeadlessHost host{qmtest::small_context(), tmp / "key"};
    // Every request the dialog was given, in order. answer is read at each call, so a test sets it
    // before calling.
    std::vector<qm::SaveDialogRequest> shown;
    DialogAnswer answer;

    Files() {
        fs::create_directories(tmp / "bin");
        fs::create_directories(tmp / "record");
        // The replacement records the request, then answers from the current answer. For Drop it
        // returns without calling done.
        host.app().plugin<qm::DialogPlugin>()->set_save_backend(
            [this](qm::SaveDialogRequest request, const qm::SaveDialogCallback& done) {
                shown.push_back(std::move(request));
                if (answer.kind == DialogAnswer::Choose) done(answer.path);
                if (answer.kind == DialogAnswer::Cancel) done(std::nullopt);
            });
    }

    // A program on PATH that writes its arguments (each ended by NUL) to a file of the record
    // folder and then a ".done" marker; only shell built-ins, so PATH needs nothing else.
    void install_recorder(const std::string& name) {
        // The script names its record after its own base name and its process id, and ends every
        // argument with NUL. It writes the empty ".done" marker only after the record is complete.
        // For example, a run as process 4242 with "tel:1" writes "xdg-open.4242" holding
        // "tel:1\0", then "xdg-open.4242.done".
        const fs::path p = tmp / "bin" / name;
        write_file(p,
                   "#!/bin/sh\n"
                   "f=\"$QM_RECORD_DIR/${0##*/}.$$\"\n"
                   "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > \"$f\"\n"
                   ": > \"$f.done\"\n");
        // owner_all includes the execute bit, without which the script would not count as a
        // program on PATH.
        fs::permissions(p, fs::perms::owner_all);
    }

    // The argument vectors of the finished runs of `name`, once `count` of them have finished.
    std::vector<std::vector<std::string>> recorded(const std::string& name, size_t count) {
        std::vector<std::vector<std::string>> runs;
        // Polls until at least count ".done" markers for name exist. Only then are records read,
        // so none is half written.
        EXPECT_TRUE(qmtest::wait_until([&] {
            size_t done = 0;
            for (const auto& f : list_dir(tmp / "record"))
                if (f.starts_with(name + ".") && f.ends_with(".done")) ++done;
            return done >= count;
        }));
        for (const auto& f : list_dir(tmp / "record")) {
            // Skips the markers and the records of other programs. The "name." prefix keeps one
            // program's files apart from another's.
            if (!f.starts_with(name + ".") || f.ends_with(".done")) continue;
            std::vector<std::string> args;
            const std::string bytes = read_file(tmp / "record" / f);
            // Every argument ends with NUL, so the last find lands on the final NUL and at becomes
            // the size. For example, "a\0b\0" gives {"a", "b"}, and an empty record gives no
            // arguments.
            for (size_t at = 0; at < bytes.size();) {
                const size_t end = bytes.find('\0', at);
                args.push_back(bytes.substr(at, end - at));
                at = end + 1;
            }
            runs.push_back(std::move(args));
        }
        return runs;
    }

    std::vector<std::string> command_log() const {
        std::vector<std::string> out;
        for (const auto& l : log.lines()) {
            const auto at = l.find("] [");
            // Drops the time prefix as in the dispatch tests: from one past "]" the line starts at
            // "[LEVEL]".
            out.push_back(at == std::string::npos ? l : l.substr(at + 2));
        }
        return out;
    }
};

// The text, with its byte-order mark, CRLF line ends and non-ASCII characters, must come back byte
// for byte. The answer is the chosen path, one log line names it, and the opener then gets that
// path as its only argument.
TEST_F(Files, SaveHtmlWritesTheTextExactlyLogsAndOpensTheFile) {
    install_recorder("xdg-open");
    const std::string html = "\xEF\xBB\xBF<html>\r\n<p>订单 №1</p>\r\n</html>";
    const fs::path target = tmp / "out" / "报表 1.html";
    // The older content is longer than the new text, so the exact comparison below also shows the
    // file was truncated, not overwritten in place.
    write_file(target, "an older, longer content that must not survive");
    answer = {DialogAnswer::Choose, target.string()};

    // The default name reaches the dialog untouched, leading space and upper-case extension
    // included.
    const Outcome out = host.call("save_html", {{"html", html}, {"defaultName", " 报表.HTML"}});

    EXPECT_TRUE(out.ok) << qmtest::describe(out);
    EXPECT_EQ(out.payload, target.string());
    EXPECT_EQ(read_file(target), html);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].title, "保存 HTML 文件");
    EXPECT_EQ(shown[0].file_name, " 报表.HTML");
    ASSERT_EQ(shown[0].filters.size(), 1U);
    EXPECT_EQ(shown[0].filters[0].name, "HTML 文件");
    EXPECT_THAT(shown[0].filters[0].extensions, ElementsAre("html"));
    EXPECT_THAT(command_log(),
                ElementsAre("[INFO] [quenmar::commands] HTML 已保存: " + target.string() + "\n"));
    // The opener runs after the answer, so its record is awaited, not read at once.
    EXPECT_THAT(recorded("xdg-open", 1), ElementsAre(ElementsAre(target.string())));
}

TEST_F(Files, SaveHtmlAnswersForEveryOtherDialogOutcome) {
    // No xdg-open on PATH: the saved file cannot be opened.
    fs::create_directories(tmp / "a folder.html");
    struct Case {
        const char* what;
        DialogAnswer::Kind kind;
        std::string path;
        bool ok;
        json payload;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"cancelled", DialogAnswer::Cancel, "", true, nullptr, {}},
        {"no dialog could be shown",
         DialogAnswer::Drop,
         "",
         false,
         "receiving on a closed channel",
         {}},
        {"folder missing",
         DialogAnswer::Choose,
         (tmp / "missing" / "a.html").string(),
         false,
         "写入文件失败: No such file or directory (os error 2)",
         {}},
        {"a folder chosen",
         DialogAnswer::Choose,
         (tmp / "a folder.html").string(),
         false,
         "写入文件失败: Is a directory (os error 21)",
         {}},
        {"saved, opener missing",
         DialogAnswer::Choose,
         (tmp / "b.html").string(),
         true,
         (tmp / "b.html").string(),
         {"[INFO] [quenmar::commands] HTML 已保存: " + (tmp / "b.html").string() + "\n",
          "[WARN] [quenmar::commands] 保存后自动打开 HTML 文件失败（用户可手动打开）: "
          "无法打开文件: "
          "No such file or directory (os error 2)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is cleared for each case, so each expected list holds only that case's lines.
        log.clear();
        answer = {c.kind, c.path};
        const Outcome out = host.call("save_html", {{"html", "<p>x</p>"}, {"defaultName", "a"}});
        ASSERT_TRUE(out.settled);
        EXPECT_EQ(out.ok, c.ok) << qmtest::describe(out);
        EXPECT_EQ(out.payload, c.payload);
        EXPECT_EQ(command_log(), c.log);
    }
    // The failed write into a missing folder did not create that folder.
    EXPECT_THAT(list_dir(tmp.path()), testing::Not(testing::Contains("missing")));
    EXPECT_EQ(read_file(tmp / "b.html"), "<p>x</p>");
}

TEST_F(Files, AnOpenerThatFailsAfterItStartedIsHeardOf) {
    const struct {
        const char* ends;  // the fake xdg-open's last line
        std::string why;
    } cases[] = {
        {"exit 3", "xdg-open failed with exit status 3 (a required tool could not be found)"},
        {"exit 4", "xdg-open failed with exit status 4 (the action failed)"},
        {"exit 77", "xdg-open failed with exit status 77 (unknown failure)"},
        {"kill -KILL $$", "xdg-open was ended by signal 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ends);
        const fs::path program = tmp / "bin" / "xdg-open";
        // The script is rewritten for each case, and its one command decides how the opener ends.
        write_file(program, std::string("#!/bin/sh\n") + c.ends + "\n");
        fs::permissions(program, fs::perms::owner_all);
        log.clear();

        // The rejection carries the exit status or signal, so open_url waits for the opener to
        // end. Exit statuses 3 and 4 get their own description, any other status gets "unknown
        // failure", and a signal is reported by its number.
        const Outcome opened = host.call("open_url", {{"url", "tel:13800000004"}});
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(opened.payload, c.why);
        EXPECT_THAT(command_log(), IsEmpty()) << "nothing was opened";

        const fs::path saved = tmp / "saved.html";
        answer = {DialogAnswer::Choose, saved.string()};
        const Outcome out = host.call("save_html", {{"html", "<p>x</p>"}, {"defaultName", "a"}});
        // The same failure of the opener after a save only adds a warning. The save still answers
        // with the path.
        EXPECT_TRUE(out.ok) << "the save is done all the same: " << qmtest::describe(out);
        EXPECT_EQ(out.payload, saved.string());
        const std::vector<std::string> expected = {
            "[INFO] [quenmar::commands] HTML 已保存: " + saved.string() + "\n",
            "[WARN] [quenmar::commands] 保存后自动打开 HTML 文件失败（用户可手动打开）: "
            "无法打开文件: " +
                c.why + "\n"};
        // The warning can arrive after the answer, so the log is polled until both lines are
        // there.
        EXPECT_TRUE(qmtest::wait_until([&] { return command_log().size() >= 2; }));
        EXPECT_EQ(command_log(), expected);
    }
}

// Each "name:ext" entry is split at its first colon, and an entry without a colon is dropped.
// Empty names or extensions are kept, so "a:b:c" gives ("a", "b:c") and ":" gives two empty parts.
// The title is passed untouched.
TEST_F(Files, SaveFileDialogOffersTheParsedFiltersAndOnlyAnswersThePath) {
    const struct {
        std::vector<std::string> entries;
        std::vector<std::pair<std::string, std::string>> filters;
    } cases[] = {
        {{"网页:html", "纯文本:txt", "broken", "a:b:c"},
         {{"网页", "html"}, {"纯文本", "txt"}, {"a", "b:c"}}},
        {{}, {}},
        {{":", "name:", ":ext"}, {{"", ""}, {"name", ""}, {"", "ext"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json(c.entries).dump());
        // Cleared so that shown[0] is this case's request.
        shown.clear();
        answer = {DialogAnswer::Choose, (tmp / "chosen.csv").string()};
        const Outcome out = host.call(
            "save_file_dialog",
            {{"title", " 导出:订单 "}, {"defaultName", "orders.csv"}, {"filters", c.entries}});
        EXPECT_TRUE(out.ok) << qmtest::describe(out);
        EXPECT_EQ(out.payload, (tmp / "chosen.csv").string());
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown[0].title, " 导出:订单 ");
        EXPECT_EQ(shown[0].file_name, "orders.csv");
        std::vector<std::pair<std::string, std::string>> offered;
        for (const auto& f : shown[0].filters) {
            // Every parsed filter carries exactly one extension.
            ASSERT_EQ(f.extensions.size(), 1U);
            offered.emplace_back(f.name, f.extensions[0]);
        }
        EXPECT_EQ(offered, c.filters);
    }
    EXPECT_FALSE(fs::exists(tmp / "chosen.csv")) << "the dialog command writes nothing";

    const struct {
        DialogAnswer::Kind kind;
        bool ok;
        json payload;
    } outcomes[] = {
        {DialogAnswer::Cancel, true, nullptr},
        {DialogAnswer::Drop, false, "receiving on a closed channel"},
    };
    // Cancel is a success with null, while Drop is a rejection; neither writes or logs.
    for (const auto& o : outcomes) {
        answer = {o.kind, ""};
        const Outcome out = host.call(
            "save_file_dialog", {{"title", "t"}, {"defaultName", "d"}, {"filters", json::array()}});
        EXPECT_EQ(out.ok, o.ok) << qmtest::describe(out);
        EXPECT_EQ(out.payload, o.payload);
    }
    EXPECT_THAT(command_log(), IsEmpty());
}

// Arguments are checked before any dialog opens. Keys are exact, so default_name does not stand in
// for defaultName.
TEST_F(Files, ArgumentErrorsComeBeforeAnyDialogOrRefusal) {
    const struct {
        const char* command;
        json args;
        std::string error;
    } cases[] = {
        {"save_html",
         {{"html", "<p></p>"}},
         "invalid args `defaultName` for command `save_html`: command save_html missing required "
         "key defaultName"},
        {"save_html",
         {{"html", "<p></p>"}, {"default_name", "a.html"}},
         "invalid args `defaultName` for command `save_html`: command save_html missing required "
         "key defaultName"},
        {"save_file_dialog",
         {{"title", "t"}, {"defaultName", "d"}, {"filters", "网页:html"}},
         "invalid args `filters` for command `save_file_dialog`: invalid type: string "
         "\"网页:html\", expected a sequence"},
        {"print_html", json::object(),
         "invalid args `html` for command `print_html`: command print_html missing required key "
         "html"},
        {"open_url",
         {{"url", nullptr}},
         "invalid args `url` for command `open_url`: invalid type: null, expected a string"},
    };
    // Any dialog that did open would choose a path and succeed, so the empty shown list proves
    // none opened.
    answer = {DialogAnswer::Choose, (tmp / "x.html").string()};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const Outcome out = host.call(c.command, c.args);
        EXPECT_FALSE(out.ok);
        ASSERT_TRUE(out.payload.is_string()) << qmtest::describe(out);
        EXPECT_THAT(out.payload.get<std::string>(), testing::StartsWith(c.error));
    }
    EXPECT_THAT(shown, IsEmpty());
}

// The refusal does not depend on the HTML, empty included, and nothing is logged.
TEST_F(Files, PrintHtmlAlwaysRefusesWithItsFixedText) {
    for (const char* html : {"", "<html><body>订单</body></html>"}) {
        const Outcome out = host.call("print_html", {{"html", html}});
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, "打印功能尚未实现，请先保存为文件后手动打印");
    }
    EXPECT_THAT(command_log(), IsEmpty());
}

TEST_F(Files, OpenUrlHandsOnlyHttpsAndTelUrlsToTheOpenerAsOneArgument) {
    install_recorder("xdg-open");
    const std::vector<std::string> accepted = {
        "https://example.com/orders?id=1&x=2",
        "tel:13800000004",
        "tel:+86 138-0000-0004",
        "https://",
        "https://a.example/$(touch pwned); rm -rf ~ `id` 'q' \"d\"",
        "https://a.example/--help",
    };
    const std::vector<std::string> refused = {
        "",
        "h",
        "te",
        "tel",
        "http://example.com",
        "HTTPS://example.com",
        "Https://example.com",
        "TEL:13800000004",
        " https://example.com",
        "\thttps://example.com",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "data:text/html,<p>x</p>",
        "mailto:ops@example.com",
        "ftp://example.com",
        "sms:13800000004",
        "//example.com",
        "https:/example.com",
        "--help",
        "tel;13800000004",
    };
    // Each refusal has the same fixed text, whatever the scheme.
    for (const auto& url : refused) {
        SCOPED_TRACE(url);
        const Outcome out = host.call("open_url", {{"url", url}});
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, "仅允许 https:// 和 tel: 协议的 URL");
    }
    EXPECT_THAT(command_log(), IsEmpty()) << "a refused URL is not logged";

    std::vector<std::string> expected_log;
    for (const auto& url : accepted) {
        SCOPED_TRACE(url);
        const Outcome out = host.call("open_url", {{"url", url}});
        EXPECT_TRUE(out.ok) << qmtest::describe(out);
        EXPECT_EQ(out.payload, nullptr);
        expected_log.push_back("[INFO] [quenmar::commands] 已打开 URL: " + url + "\n");
    }
    EXPECT_EQ(command_log(), expected_log);
    std::vector<std::vector<std::string>> expected_runs;
    for (const auto& url : accepted) expected_runs.push_back({url});
    // Records are read in directory order, so only the set of runs is compared. Each run holds
    // exactly one argument, shell characters included.
    EXPECT_THAT(recorded("xdg-open", accepted.size()),
                testing::UnorderedElementsAreArray(expected_runs));
    // The "$(touch pwned)" text arrived as plain argument text and was never run, so the file does
    // not exist.
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
}

TEST_F(Files, OpenUrlRejectsWithTheSystemTextWhenNoOpenerCanStart) {
    // No opener is installed, so it cannot start, and the rejection is the system's own text with
    // error number 2.
    const Outcome out = host.call("open_url", {{"url", "tel:13800000004"}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, "No such file or directory (os error 2)");
    EXPECT_THAT(command_log(), IsEmpty());
}

// Programs are searched in a fixed order. XDG_CURRENT_DESKTOP may hold several names separated by
// colons, and a known desktop among them picks its own program when that program is installed.
// Otherwise the first installed program in the order wins. For example, "X-Cinnamon:KDE" with the
// first two installed starts the second, with "kcm_notifications".
TEST_F(Files, OpenNotificationSettingsStartsTheRunningDesktopsProgramElseTheFirstFound) {
    const struct {
        const char* desktop;  // XDG_CURRENT_DESKTOP, or unset
        std::vector<std::string> installed;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {nullptr,
         {"gnome-control-center", "systemsettings"},
         "gnome-control-center",
         {"notifications"}},
        {nullptr,
         {"systemsettings", "xfce4-notifyd-config"},
         "systemsettings",
         {"kcm_notifications"}},
        {nullptr, {"xfce4-notifyd-config"}, "xfce4-notifyd-config", {}},
        {"KDE",
         {"gnome-control-center", "systemsettings"},
         "systemsettings",
         {"kcm_notifications"}},
        {"XFCE", {"gnome-control-center", "xfce4-notifyd-config"}, "xfce4-notifyd-config", {}},
        {"ubuntu:GNOME",
         {"gnome-control-center", "systemsettings"},
         "gnome-control-center",
         {"notifications"}},
        {"X-Cinnamon:KDE",
         {"gnome-control-center", "systemsettings"},
         "systemsettings",
         {"kcm_notifications"}},
        // The desktop's own program is missing, or the desktop is none of the three.
        {"KDE",
         {"gnome-control-center", "xfce4-notifyd-config"},
         "gnome-control-center",
         {"notifications"}},
        {"LXQt",
         {"systemsettings", "xfce4-notifyd-config"},
         "systemsettings",
         {"kcm_notifications"}},
        {"", {"xfce4-notifyd-config"}, "xfce4-notifyd-config", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop ? c.desktop : "(unset)") + " -> " + c.program);
        // A null optional unsets the variable for this case.
        ScopedEnv desktop{"XDG_CURRENT_DESKTOP",
                          c.desktop ? std::optional<std::string>(c.desktop) : std::nullopt};
        // bin and record are rebuilt for each case, so only this case's programs exist and earlier
        // runs leave no records.
        fs::remove_all(tmp / "bin");
        fs::remove_all(tmp / "record");
        fs::create_directories(tmp / "record");
        for (const auto& name : c.installed) install_recorder(name);
        log.clear();
        // Unknown argument keys are ignored.
        const Outcome out = host.call("open_notification_settings", {{"ignored", 1}});
        EXPECT_TRUE(out.ok) << qmtest::describe(out);
        EXPECT_EQ(out.payload, nullptr);
        // The same fixed log line appears whichever program ran.
        EXPECT_THAT(command_log(),
                    ElementsAre("[INFO] [quenmar::commands] 已打开 Windows 系统通知设置页面\n"));
        EXPECT_THAT(recorded(c.program, 1), ElementsAre(c.args));
        const auto records = list_dir(tmp / "record");
        // One record and its marker mean exactly one program was started.
        EXPECT_EQ(records.size(), 2U) << "one program started";
    }
}

// A file that is present but not executable counts as missing. The reason lists the three programs
// in search order, and the rejection and the error log put different prefixes before the same
// reason.
TEST_F(Files, OpenNotificationSettingsReportsAMissingProgramTwice) {
    // Not executable: does not count as found.
    write_file(tmp / "bin" / "gnome-control-center", "#!/bin/sh\n");
    const std::string why =
        "no notification settings program found on PATH (gnome-control-center, systemsettings, "
        "xfce4-notifyd-config)";
    // Called with no arguments at all.
    const Outcome out = host.call("open_notification_settings");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, "打开系统设置失败: " + why);
    EXPECT_THAT(
        command_log(),
        ElementsAre("[ERROR] [quenmar::commands] 打开 Windows 系统设置失败: " + why + "\n"));
}

}  // namespace
