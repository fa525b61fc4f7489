#include "framework/plugins/updater.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fd.h"
#include "base/log.h"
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
// it holds when it goes out of use or, once the installer holds its file open, at once.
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
    InstallerFolder(InstallerFolder&& o) noexcept : dir_(std::move(o.dir_)) { o.dir_.clear(); }
    InstallerFolder& operator=(InstallerFolder&&) = delete;
    ~InstallerFolder() { remove(); }
    const std::filesystem::path& path() const { return dir_; }
    void remove() {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }

private:
    explicit InstallerFolder(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::filesystem::path dir_;
};

// The release a signature was made for, from its trusted comment as the release step writes
// it: "program=quenmar version=6.2.0 platform=linux-x86_64 file=NAME" (fields in any order,
// others ignored). The comment is covered by the signature, so an installer signed for one
// release cannot be offered as another.
Status check_release_comment(std::string_view comment, const std::string& version) {
    std::string program, signed_version, platform;
    while (!comment.empty()) {
        const auto field = comment.substr(0, comment.find(' '));
        comment.remove_prefix(std::min(comment.size(), field.size() + 1));
        const auto eq = field.find('=');
        if (eq == std::string_view::npos) continue;
        const auto key = field.substr(0, eq);
        const std::string value(field.substr(eq + 1));
        if (key == "program") program = value;
        if (key == "version") signed_version = value;
        if (key == "platform") platform = value;
    }
    if (program != kReleaseProgram || signed_version.empty() || platform.empty())
        return fail("签名验证失败: 签名的受信任注释没有注明本程序的版本和平台");
    const auto parsed = parse_semver(signed_version);
    const auto wanted = parse_semver(version);
    if (!parsed || !wanted || compare_semver(*parsed, *wanted) != 0)
        return fail("签名验证失败: 安装程序是为 v" + signed_version + " 签名的，不是 v" + version);
    if (platform != kUpdaterTarget)
        return fail("签名验证失败: 安装程序是为平台 " + platform + " 签名的，不是 " +
                    std::string(kUpdaterTarget));
    return {};
}

std::string installer_name(const std::string& url) {
    std::string name = QUrl(QString::fromStdString(url)).fileName().toStdString();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        name = "installer";
    return name;
}

// Writes the installer's marker file once the first window has been shown and its web view
// has loaded a page of the application origin; then it is done and drops out of the events.
class ShownMarker : public QObject {
public:
    ShownMarker(std::string path, QString scheme, std::string version)
        : path_(std::move(path)), scheme_(std::move(scheme)), version_(std::move(version)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || hooked_) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow()) return false;
        auto* view = widget->findChild<QWebEngineView*>();
        if (!view) return false;
        hooked_ = true;
        qApp->removeEventFilter(this);
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            connect(view, &QWebEngineView::loadFinished, this, [this, view, connection](bool ok) {
                if (!ok || view->url().scheme() != scheme_) return;
                QObject::disconnect(*connection);
                write();
            });
        return false;
    }

private:
    void write() const {
        UniqueFd out(
            ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid()) {
            // Told already, or the installer has ended since: a later start (a restart) with
            // the same environment.
            if (errno == EEXIST || errno == ENOENT) return;
            log::warn("quenmar", "无法告知安装程序窗口已显示: {}: {}", path_, os_error_text(errno));
            return;
        }
        (void)write_all(out.get(), version_ + "\n");
        log::info("quenmar", "窗口已显示，已告知安装程序");
    }

    std::string path_;
    QString scheme_;
    std::string version_;
    bool hooked_ = false;
};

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
    // Never back, nor the same version again: a manifest that names an older release (an old
    // copy served again) installs nothing.
    const auto& running = app_->context().semver;
    const auto offered = parse_semver(update.version);
    if (!offered) return fail("无效的版本号: " + update.version);
    if (compare_semver(*offered, running) <= 0)
        return fail("拒绝安装 v" + update.version + ": 不比正在运行的 v" + normalised(running) +
                    " 新");
    // The folder comes first: a bad TMPDIR fails before anything is downloaded.
    auto folder = InstallerFolder::create();
    if (!folder) return std::unexpected(folder.error());
    const std::filesystem::path path = folder->path() / installer_name(update.url);
    const std::string file = path.string();
    {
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
    std::string comment;
    if (auto verified = verify_minisign_file(pubkey_, update.signature, in.get(), &comment);
        !verified)
        return verified;
    if (auto release = check_release_comment(comment, update.version); !release) return release;
    if (transfers_closed()) return fail(kCancelledText);

    // What runs is the open file that was verified, read by the shell as descriptor 3: nothing
    // put in its place since is read, a TMPDIR mounted noexec does not matter, and the file
    // can go from the folder at once (its space is freed when the installer closes it).
    // Besides it the installer gets standard input, output and error and nothing else of this
    // process: a descriptor it kept (the engine's DevTools socket, the settings store) would
    // outlive this process in it, and in the version it starts.
    constexpr int kInstallerFd = 3;
    if (in.get() == kInstallerFd) {
        // dup2 onto itself would leave close-on-exec set.
        UniqueFd moved(::fcntl(in.get(), F_DUPFD_CLOEXEC, kInstallerFd + 1));
        if (!moved.valid()) return fail("无法启动安装程序: " + os_error_text(errno));
        in = std::move(moved);
    }
    const std::string script = "/dev/fd/" + std::to_string(kInstallerFd);
    std::array<char*, 4> argv{const_cast<char*>(kInstallerShell), const_cast<char*>(script.c_str()),
                              const_cast<char*>(kInstallerQuietFlag), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.get(), kInstallerFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kInstallerFd + 1);
    pid_t pid = 0;
    const int err =
        ::posix_spawn(&pid, kInstallerShell, &actions, nullptr, argv.data(), start_environment());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return fail("无法启动安装程序: " + os_error_text(err));
    folder->remove();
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

UpdaterPlugin::UpdaterPlugin() = default;
UpdaterPlugin::~UpdaterPlugin() = default;

Status UpdaterPlugin::init(App& app) {
    const char* marker = std::getenv(kInstallMarkerVariable);
    // Only a process with windows shows one; an absolute path only, as the installer gives it.
    if (!marker || marker[0] != '/' || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    const auto& context = app.context();
    shown_marker_ = std::make_unique<ShownMarker>(marker, QString::fromStdString(context.scheme),
                                                  context.version);
    qApp->installEventFilter(shown_marker_.get());
    return {};
}

void UpdaterPlugin::shutdown(App&) {
    if (shown_marker_) qApp->removeEventFilter(shown_marker_.get());
    shown_marker_.reset();
    stop_update_work(std::chrono::seconds(3));
}

}  // namespace qm
