#include "framework/plugins/updater.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app.h"

extern char** environ;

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

// Blocking GET on the calling thread's own event loop. TLS peers are verified (Qt's default).
struct Fetched {
    QByteArray body;
};
Result<Fetched> fetch(const std::string& url, const char* accept, const Updater::OnChunk* on_chunk,
                      bool download) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setRawHeader("Accept", accept);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    Fetched out;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        out.body += chunk;
        if (on_chunk && *on_chunk) {
            bool known = false;
            const auto total =
                reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
            (*on_chunk)(static_cast<std::size_t>(chunk.size()),
                        known ? std::optional<std::uint64_t>(total) : std::nullopt);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    out.body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    const QString error_text = reply->errorString();
    reply->deleteLater();
    if (status != 0 && (status < 200 || status > 299)) {
        if (download) return fail("Download request failed with status: " + std::to_string(status));
        return fail("Could not fetch a valid release JSON from the remote: status " +
                    std::to_string(status));
    }
    if (error != QNetworkReply::NoError)
        return fail((download ? "Download failed: " : "Update check failed: ") +
                    error_text.toStdString());
    return out;
}

std::string pubkey_for(const App& app) {
#ifdef QUENMAR_TEST_HOOKS
    // Test builds only: the desktop tests sign with a key pair made for that run.
    if (const char* key = std::getenv("QUENMAR_TEST_UPDATER_PUBKEY")) return key;
#endif
    return app.context().updater.pubkey;
}

Result<std::filesystem::path> write_installer(const QByteArray& body, const std::string& url) {
    std::string dir = (std::filesystem::temp_directory_path() / "quenmar-update-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return fail("无法创建安装程序目录: " + os_error_text(errno));
    std::string name = QUrl(QString::fromStdString(url)).fileName().toStdString();
    if (name.empty() || name == "." || name == "..") name = "installer";
    auto path = std::filesystem::path(dir) / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0) return fail("无法写入安装程序: " + os_error_text(errno));
    const char* p = body.constData();
    auto left = static_cast<size_t>(body.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            return fail("无法写入安装程序: " + os_error_text(err));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return fail("无法写入安装程序: " + os_error_text(errno));
    return path;
}

}  // namespace

Status verify_minisign(std::string_view pubkey_base64, std::string_view signature_base64,
                       std::span<const std::uint8_t> data) {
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
    const auto global = base64_decode(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return fail("签名无效: 全局签名格式错误");
    if (!std::equal(sig->begin() + 2, sig->begin() + 10, pk->key_id.begin()))
        return fail("签名验证失败: 签名的密钥 ID 与更新公钥不符");
    const std::uint8_t* signature = sig->data() + 10;

    int ok;
    if ((*sig)[1] == 'D') {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        ok = crypto_sign_verify_detached(signature, hash.data(), hash.size(), pk->key.data());
    } else {
        ok = crypto_sign_verify_detached(signature, data.data(), data.size(), pk->key.data());
    }
    if (ok != 0) return fail("签名验证失败: 安装程序与签名不符");

    // The trusted comment is bound to the signature; a changed comment must not verify.
    Bytes signed_comment(signature, signature + crypto_sign_BYTES);
    const auto comment = lines[2].substr(kTrusted.size());
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                    pk->key.data()) != 0)
        return fail("签名验证失败: 受信任注释与签名不符");
    return {};
}

Result<Updater> Updater::build(App& app) {
    const auto& config = app.context().updater;
    if (config.endpoints.empty()) return fail("updater 配置无效: 没有更新地址");
    return Updater(app, config.endpoints.front(), pubkey_for(app));
}

Result<std::optional<Update>> Updater::check() const {
    auto fetched = fetch(endpoint_, "application/json", nullptr, false);
    if (!fetched) return std::unexpected(fetched.error());
    const auto doc = nlohmann::json::parse(fetched->body.toStdString(), nullptr, false);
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
    auto fetched = fetch(update.url, "application/octet-stream", &on_chunk, true);
    if (!fetched) return std::unexpected(fetched.error());
    if (on_finished) on_finished();
    const auto& body = fetched->body;
    if (auto verified = verify_minisign(pubkey_, update.signature,
                                        {reinterpret_cast<const std::uint8_t*>(body.constData()),
                                         static_cast<size_t>(body.size())});
        !verified)
        return verified;

    auto path = write_installer(body, update.url);
    if (!path) return std::unexpected(path.error());
    const std::string file = path->string();
    std::array<char*, 3> argv{const_cast<char*>(file.c_str()),
                              const_cast<char*>(kInstallerQuietFlag), nullptr};
    pid_t pid = 0;
    if (const int err = ::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ);
        err != 0)
        return fail("无法启动安装程序: " + os_error_text(err));
    // The installer runs on its own and replaces this executable; this process ends at once,
    // without the teardown of its window, so nothing after the download's last line runs.
    std::_Exit(0);
}

}  // namespace qm
