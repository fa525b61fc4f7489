#include "framework/plugins/updater.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/start_environment.h"
#include "framework/app.h"
#include "framework/panic.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> base64_decode(std::string_view text) {
    Bytes out(text.size() * 3 / 4 + 3);
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

// The lines of a minisign file, without line ends; an empty last line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

struct PublicKey {
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

Result<PublicKey> parse_public_key(std::string_view pubkey_base64) {
    if (pubkey_base64.empty()) return fail("更新公钥未配置，拒绝安装任何更新");
    const auto file = base64_decode(pubkey_base64);
    if (!file) return fail("更新公钥无效: 不是 Base64 文本");
    const std::string text(file->begin(), file->end());
    const auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail("更新公钥无效: 不是 minisign 公钥文件");
    const auto raw = base64_decode(lines[1]);
    if (!raw || raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || (*raw)[0] != 'E' ||
        (*raw)[1] != 'd')
        return fail("更新公钥无效: 密钥行格式错误");
    PublicKey pk;
    std::copy_n(raw->begin() + 2, pk.key_id.size(), pk.key_id.begin());
    std::copy_n(raw->begin() + 10, pk.key.size(), pk.key.begin());
    return pk;
}

std::string normalised(const SemVer& v) {
    std::string s =
        std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre.empty()) s += "-" + v.pre;
    return s;
}

constexpr const char* kCancelledText = "应用正在退出，更新已取消";

// Every transfer in flight and every update thread, so that a quit can end them. Never
// destroyed: a thread left running at exit may still unregister.
struct Registry {
    std::mutex mutex;
    bool closing = false;
    std::set<QNetworkReply*> replies;
    std::vector<QThread*> threads;
};
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

bool closing() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.closing;
}

// "1.5" for 1500 ms, "20" for 20000 ms.
std::string seconds_text(std::chrono::milliseconds ms) {
    std::string s = std::to_string(ms.count() / 1000);
    if (const auto rest = ms.count() % 1000; rest != 0) {
        std::string frac = std::to_string(rest);
        frac.insert(0, 3 - frac.size(), '0');
        while (frac.back() == '0') frac.pop_back();
        s += "." + frac;
    }
    return s;
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " 字节";
}

enum class Kind { Manifest, Installer };

// Receives the body in pieces; a failure stops the transfer with its text.
using Sink = std::function<Status(const char* data, std::size_t length)>;

// Blocking GET on the calling thread's own event loop. TLS peers are verified (Qt's default).
Status fetch(const std::string& url, Kind kind, const TransferLimits& limits, const Sink& sink,
             const Updater::OnChunk* on_chunk) {
    const bool download = kind == Kind::Installer;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setRawHeader("Accept", download ? "application/octet-stream" : "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nullptr;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        if (r.closing) return fail(kCancelledText);
        reply = manager.get(request);
        r.replies.insert(reply);
    }
    // Leaves the registry before the manager deletes the reply.
    struct Unregister {
        QNetworkReply* reply;
        ~Unregister() {
            auto& r = registry();
            std::lock_guard lock(r.mutex);
            r.replies.erase(reply);
        }
    } unregister{reply};
    // Data waiting in Qt's buffer is memory too; the loop below drains it at every signal.
    reply->setReadBufferSize(qint64{1024} * 1024);

    QEventLoop loop;
    std::optional<std::string> stopped;  // why this side ended the transfer
    const auto stop = [&](std::string why) {
        if (stopped) return;
        stopped = std::move(why);
        reply->abort();
    };
    const auto success = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status == 0 || (status >= 200 && status <= 299);
    };
    bool sent = false;
    QTimer idle;
    idle.setSingleShot(true);
    QTimer overall;
    overall.setSingleShot(true);
    const auto touch = [&] { idle.start(sent ? limits.idle : limits.connect); };
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        stop(sent ? "更新服务器无响应: " + seconds_text(limits.idle) + " 秒内没有收到数据"
                  : "连接更新服务器超时: " + seconds_text(limits.connect) + " 秒内未能连接");
    });
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        stop((download ? "下载安装程序超时: " : "获取更新信息超时: ") +
             seconds_text(limits.overall) + " 秒内未完成");
    });
    const std::string too_large = (download ? "安装程序过大: 超过 " : "更新信息过大: 超过 ") +
                                  size_text(limits.max_bytes) + " 的上限";
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &loop, [&] {
        sent = false;
        touch();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        sent = true;
        touch();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        touch();
        bool known = false;
        const auto announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
        if (known && success() && announced > limits.max_bytes) stop(too_large);
    });
    std::uint64_t received = 0;
    const auto take = [&] {
        if (stopped) return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return;
        // An error page's body is not kept.
        if (!success()) return;
        received += static_cast<std::uint64_t>(chunk.size());
        if (received > limits.max_bytes) return stop(too_large);
        if (auto ok = sink(chunk.constData(), static_cast<std::size_t>(chunk.size())); !ok)
            return stop(ok.error().message);
        if (on_chunk && *on_chunk) {
            bool known = false;
            const auto total =
                reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
            (*on_chunk)(static_cast<std::size_t>(chunk.size()),
                        known ? std::optional<std::uint64_t>(total) : std::nullopt);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        touch();
        take();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    touch();
    overall.start(limits.overall);
    if (!reply->isFinished()) loop.exec();
    take();

    if (stopped) return fail(*stopped);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    if (status != 0 && (status < 200 || status > 299)) {
        if (download) return fail("Download request failed with status: " + std::to_string(status));
        return fail("Could not fetch a valid release JSON from the remote: status " +
                    std::to_string(status));
    }
    if (error == QNetworkReply::OperationCanceledError && closing()) return fail(kCancelledText);
    if (error != QNetworkReply::NoError)
        return fail((download ? "Download failed: " : "Update check failed: ") +
                    reply->errorString().toStdString());
    return {};
}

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

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting what close() says (a write that failed late shows up here).
    Status close() {
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && ::close(fd) != 0) return fail(os_error_text(errno));
        return {};
    }

private:
    int fd_;
};

Status write_all(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("无法写入安装程序: " + os_error_text(n < 0 ? errno : EIO));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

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

namespace {

// A signature file read and checked against the key, before any data is looked at.
struct ParsedSignature {
    PublicKey key;
    bool prehashed = false;
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    Bytes global;
    std::string comment;
};

Result<ParsedSignature> parse_signature(std::string_view pubkey_base64,
                                        std::string_view signature_base64) {
    if (sodium_init() < 0) return fail("libsodium 初始化失败");
    auto pk = parse_public_key(pubkey_base64);
    if (!pk) return std::unexpected(pk.error());
    const auto file = base64_decode(signature_base64);
    if (!file) return fail("签名无效: 不是 Base64 文本");
    const std::string text(file->begin(), file->end());
    const auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("签名无效: 不是 minisign 签名文件");
    const auto sig = base64_decode(lines[1]);
    if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || (*sig)[0] != 'E' ||
        ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
        return fail("签名无效: 签名行格式错误");
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return fail("签名无效: 全局签名格式错误");
    if (!std::equal(sig->begin() + 2, sig->begin() + 10, pk->key_id.begin()))
        return fail("签名验证失败: 签名的密钥 ID 与更新公钥不符");
    ParsedSignature out;
    out.key = *pk;
    out.prehashed = (*sig)[1] == 'D';
    std::copy_n(sig->begin() + 10, out.signature.size(), out.signature.begin());
    out.global = std::move(*global);
    out.comment = std::string(lines[2].substr(kTrusted.size()));
    return out;
}

// `message` is the data itself, or its BLAKE2b-512 hash for a prehashed signature.
Status check_signed(const ParsedSignature& p, std::span<const std::uint8_t> message) {
    if (crypto_sign_verify_detached(p.signature.data(), message.data(), message.size(),
                                    p.key.key.data()) != 0)
        return fail("签名验证失败: 安装程序与签名不符");
    // The trusted comment is bound to the signature; a changed comment must not verify.
    Bytes signed_comment(p.signature.begin(), p.signature.end());
    signed_comment.insert(signed_comment.end(), p.comment.begin(), p.comment.end());
    if (crypto_sign_verify_detached(p.global.data(), signed_comment.data(), signed_comment.size(),
                                    p.key.key.data()) != 0)
        return fail("签名验证失败: 受信任注释与签名不符");
    return {};
}

using Hash = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

}  // namespace

Status verify_minisign(std::string_view pubkey_base64, std::string_view signature_base64,
                       std::span<const std::uint8_t> data) {
    auto parsed = parse_signature(pubkey_base64, signature_base64);
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->prehashed) return check_signed(*parsed, data);
    Hash hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    return check_signed(*parsed, hash);
}

Status verify_minisign_file(std::string_view pubkey_base64, std::string_view signature_base64,
                            int fd) {
    auto parsed = parse_signature(pubkey_base64, signature_base64);
    if (!parsed) return std::unexpected(parsed.error());
    struct stat st{};
    if (::fstat(fd, &st) != 0) return fail("无法读取安装程序: " + os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail("无法读取安装程序: 不是普通文件");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    if (!parsed->prehashed) {
        // The legacy form signs the bytes themselves: mapped, so the page cache holds them.
        if (size == 0) return check_signed(*parsed, {});
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) return fail("无法读取安装程序: " + os_error_text(errno));
        auto verified = check_signed(*parsed, {static_cast<const std::uint8_t*>(map), size});
        ::munmap(map, size);
        return verified;
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("无法读取安装程序: " + os_error_text(errno));
        if (n == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    Hash hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return check_signed(*parsed, hash);
}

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
    const Sink into_body = [&](const char* data, std::size_t length) -> Status {
        body.append(data, length);
        return {};
    };
    if (auto fetched = fetch(endpoint_, Kind::Manifest, limits_.manifest, into_body, nullptr);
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
        Fd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0) return fail("无法写入安装程序: " + os_error_text(errno));
        const Sink into_file = [&](const char* data, std::size_t length) {
            return write_all(out.get(), data, length);
        };
        if (auto fetched =
                fetch(update.url, Kind::Installer, limits_.installer, into_file, &on_chunk);
            !fetched)
            return fetched;
        if (auto closed = out.close(); !closed)
            return fail("无法写入安装程序: " + closed.error().message);
    }
    if (on_finished) on_finished();

    Fd in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0) return fail("无法读取安装程序: " + os_error_text(errno));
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
    if (closing()) return fail(kCancelledText);

    std::array<char*, 3> argv{const_cast<char*>(file.c_str()),
                              const_cast<char*>(kInstallerQuietFlag), nullptr};
    pid_t pid = 0;
    if (const int err =
            ::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), start_environment());
        err != 0)
        return fail("无法启动安装程序: " + os_error_text(err));
    folder->keep();
    // The installer runs on its own and replaces this executable; this process ends at once,
    // without the teardown of its window, so nothing after the download's last line runs.
    std::_Exit(0);
}

Status start_update_thread(std::function<void()> body) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.closing) return fail(kCancelledText);
    std::erase_if(r.threads, [](QThread* t) {
        if (!t->isFinished()) return false;
        delete t;
        return true;
    });
    QThread* thread = QThread::create([body = std::move(body)] { catch_panic(body); });
    thread->setObjectName(QStringLiteral("quenmar-update"));
    thread->start();
    r.threads.push_back(thread);
    return {};
}

void stop_update_work(std::chrono::milliseconds grace) {
    auto& r = registry();
    std::vector<QThread*> threads;
    {
        std::lock_guard lock(r.mutex);
        r.closing = true;
        // Each reply lives in its own thread: the abort is queued to that thread's loop.
        for (QNetworkReply* reply : r.replies)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        threads.swap(r.threads);
    }
    const QDeadlineTimer deadline(grace);
    for (QThread* t : threads)
        if (t->wait(deadline)) delete t;
}

void UpdaterPlugin::shutdown(App&) { stop_update_work(std::chrono::seconds(3)); }

}  // namespace qm
