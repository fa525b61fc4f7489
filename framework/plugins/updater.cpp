#include "framework/plugins/updater.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fd.h"
#include "base/start_environment.h"
#include "framework/app.h"
#include "framework/panic.h"
#include "framework/update/minisign.h"

namespace qm {
namespace {

std::string normalised(const SemVer& v) {
    std::string s =
        std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre.empty()) s += "-" + v.pre;
    return s;
}

// Every update thread, so that a quit can wait for them. Never destroyed: a thread left running
// at exit may still be registered.
struct Threads {
    std::mutex mutex;
    std::vector<QThread*> running;
};
Threads& threads() {
    static auto* t = new Threads;
    return *t;
}

const std::string kCancelledText(kUpdateCancelledText);

std::string pubkey_for(const App& app) {
#ifdef QUENMAR_TEST_HOOKS
    // Test builds only: the desktop tests sign with a key pair made for that run.
    if (const char* key = std::getenv("QUENMAR_TEST_UPDATER_PUBKEY")) return key;
#endif
    return app.context().updater.pubkey;
}

// The updater's own folder under TMPDIR (or /tmp), private to this user, removed with what
// it holds unless kept for the installer that runs from it.
class InstallerFolder {
public:
    static Result<InstallerFolder> create() {
        const char* env = std::getenv("TMPDIR");
        const std::string base = env && *env ? env : "/tmp";
        std::string dir = base + (base.ends_with('/') ? "" : "/") + "quenmar-update-XXXXXX";
        if (!::mkdtemp(dir.data()))
            return fail("无法创建更新临时目录 " + base + ": " + os_error_text(errno));
        return InstallerFolder(std::move(dir));
    }
    InstallerFolder(InstallerFolder&& o) noexcept : dir_(std::move(o.dir_)), keep_(o.keep_) {
        o.dir_.clear();
    }
    InstallerFolder& operator=(InstallerFolder&&) = delete;
    ~InstallerFolder() {
        if (keep_ || dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }
    void keep() { keep_ = true; }

private:
    explicit InstallerFolder(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::filesystem::path dir_;
    bool keep_ = false;
};

std::string installer_name(const std::string& url) {
    std::string name = QUrl(QString::fromStdString(url)).fileName().toStdString();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        name = "installer";
    return name;
}

#ifdef QUENMAR_TEST_HOOKS
// "connect=500,idle=1000,manifest=2000,installer=3000": milliseconds, any subset.
void apply_test_timeouts(UpdaterLimits& limits) {
    const char* text = std::getenv("QUENMAR_TEST_UPDATER_TIMEOUTS");
    if (!text) return;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto item = rest.substr(0, rest.find(','));
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        const auto key = item.substr(0, eq);
        const std::chrono::milliseconds ms(
            std::strtoll(std::string(item.substr(eq + 1)).c_str(), nullptr, 10));
        if (ms.count() <= 0) continue;
        if (key == "connect") limits.manifest.connect = limits.installer.connect = ms;
        if (key == "idle") limits.manifest.idle = limits.installer.idle = ms;
        if (key == "manifest") limits.manifest.overall = ms;
        if (key == "installer") limits.installer.overall = ms;
    }
}
#endif

}  // namespace

UpdaterLimits updater_limits() {
    using namespace std::chrono_literals;
    // Sized for a real installer: a few hundred MiB over a slow line still fits.
    UpdaterLimits limits{
        .manifest = {.connect = 10s,
                     .idle = 10s,
                     .overall = 20s,
                     .max_bytes = std::uint64_t{1024} * 1024},
        .installer = {.connect = 10s,
                      .idle = 30s,
                      .overall = 30min,
                      .max_bytes = std::uint64_t{512} * 1024 * 1024},
    };
#ifdef QUENMAR_TEST_HOOKS
    apply_test_timeouts(limits);
#endif
    return limits;
}

Result<Updater> Updater::build(App& app) {
    const auto& config = app.context().updater;
    if (config.endpoints.empty()) return fail("updater 配置无效: 没有更新地址");
    return Updater(app, config.endpoints.front(), pubkey_for(app));
}

Result<std::optional<Update>> Updater::check() const {
    std::string body;
    const TransferSink into_body = [&](const char* data, std::size_t length) -> Status {
        body.append(data, length);
        return {};
    };
    if (auto fetched =
            fetch(endpoint_, TransferKind::Manifest, limits_.manifest, into_body, nullptr);
        !fetched)
        return std::unexpected(fetched.error());
    const auto doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_object() || !doc.contains("version") || !doc["version"].is_string())
        return fail("Could not fetch a valid release JSON from the remote");
    auto version = parse_semver(doc["version"].get<std::string>());
    if (!version) return fail("无效的版本号: " + doc["version"].get<std::string>());
    if (compare_semver(*version, app_->context().semver) <= 0) return std::optional<Update>();

    const nlohmann::json* entry = &doc;
    if (doc.contains("platforms")) {
        const auto& platforms = doc["platforms"];
        if (!platforms.is_object() || !platforms.contains(kUpdaterTarget))
            return fail("the platform `" + std::string(kUpdaterTarget) +
                        "` was not found on the response `platforms` object");
        entry = &platforms[std::string(kUpdaterTarget)];
    }
    if (!entry->is_object() || !entry->contains("url") || !(*entry)["url"].is_string() ||
        !entry->contains("signature") || !(*entry)["signature"].is_string())
        return fail(
            "Could not fetch a valid release JSON from the remote: url or signature missing");
    return std::optional<Update>(Update{normalised(*version), (*entry)["url"].get<std::string>(),
                                        (*entry)["signature"].get<std::string>()});
}

Status Updater::download_and_install(const Update& update, const OnChunk& on_chunk,
                                     const OnFinished& on_finished) const {
    // The folder comes first: a bad TMPDIR fails before anything is downloaded.
    auto folder = InstallerFolder::create();
    if (!folder) return std::unexpected(folder.error());
    const std::filesystem::path path = folder->path() / installer_name(update.url);
    const std::string file = path.string();
    {
        // Not executable while it is written: only the verified file becomes so.
        UniqueFd out(
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid()) return fail("无法写入安装程序: " + os_error_text(errno));
        const TransferSink into_file = [&](const char* data, std::size_t length) -> Status {
            if (const int err = write_all(out.get(), {data, length}); err != 0)
                return fail("无法写入安装程序: " + os_error_text(err));
            return {};
        };
        if (auto fetched =
                fetch(update.url, TransferKind::Installer, limits_.installer, into_file, &on_chunk);
            !fetched)
            return fetched;
        if (auto closed = out.close(); !closed)
            return fail("无法写入安装程序: " + closed.error().message);
    }
    if (on_finished) on_finished();

    UniqueFd in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) return fail("无法读取安装程序: " + os_error_text(errno));
    if (auto verified = verify_minisign_file(pubkey_, update.signature, in.get()); !verified)
        return verified;
    struct stat verified_stat{};
    if (::fstat(in.get(), &verified_stat) != 0 || ::fchmod(in.get(), 0500) != 0)
        return fail("无法启动安装程序: " + os_error_text(errno));
    // What runs is the file that was verified, not one put in its place since.
    struct stat now{};
    if (::lstat(file.c_str(), &now) != 0 || !S_ISREG(now.st_mode) ||
        now.st_dev != verified_stat.st_dev || now.st_ino != verified_stat.st_ino)
        return fail("无法启动安装程序: 安装程序在校验后被替换");
    if (transfers_closed()) return fail(kCancelledText);

    std::array<char*, 3> argv{const_cast<char*>(file.c_str()),
                              const_cast<char*>(kInstallerQuietFlag), nullptr};
    // The installer gets standard input, output and error and nothing else of this process: a
    // descriptor it kept (the engine's DevTools socket, the settings store) would outlive this
    // process in it, and in the version it starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int err =
        ::posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), start_environment());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return fail("无法启动安装程序: " + os_error_text(err));
    folder->keep();
    // The installer runs on its own and replaces this executable; this process ends at once,
    // without the teardown of its window, so nothing after the download's last line runs.
    std::_Exit(0);
}

Status start_update_thread(std::function<void()> body) {
    auto& t = threads();
    std::lock_guard lock(t.mutex);
    // A quit closes the transfers before it takes the threads: nothing starts after it.
    if (transfers_closed()) return fail(kCancelledText);
    std::erase_if(t.running, [](QThread* thread) {
        if (!thread->isFinished()) return false;
        delete thread;
        return true;
    });
    QThread* thread = QThread::create([body = std::move(body)] { catch_panic(body); });
    thread->setObjectName(QStringLiteral("quenmar-update"));
    thread->start();
    t.running.push_back(thread);
    return {};
}

void stop_update_work(std::chrono::milliseconds grace) {
    close_transfers();
    std::vector<QThread*> running;
    {
        auto& t = threads();
        std::lock_guard lock(t.mutex);
        running.swap(t.running);
    }
    const QDeadlineTimer deadline(grace);
    for (QThread* thread : running)
        if (thread->wait(deadline)) delete thread;
}

void UpdaterPlugin::shutdown(App&) { stop_update_work(std::chrono::seconds(3)); }

}  // namespace qm
