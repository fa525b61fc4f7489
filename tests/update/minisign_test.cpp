// The signature check that stands between a download and its execution.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fixtures.h"
#include "framework/app_context.h"
#include "framework/update/minisign.h"
#include "signer.h"

namespace {

using qmtest::b64;
using qmtest::SigningKey;

// The in-memory check. It hands the bytes over as a pointer and a length, with no copy made here.
qm::Status verify(const std::string& pubkey, const std::string& signature, std::string_view data) {
    return qm::verify_minisign(pubkey, signature,
                               {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
}

// The check as the installer gets it: over the file on disk.
qm::Status verify_file(const std::string& pubkey, const std::string& signature,
                       const std::filesystem::path& file) {
    // The helper owns the descriptor: it closes it after verify_minisign_file returns, whatever
    // the result. It reports "open failed" only when open itself fails, so a directory still
    // reaches the verifier.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return qm::fail("open failed");
    auto result = qm::verify_minisign_file(pubkey, signature, fd);
    ::close(fd);
    return result;
}

// Replaces the first occurrence of `from` in the decoded signature file and re-encodes it.
std::string edit_signature_file(const SigningKey& key, std::string_view data,
                                const std::function<void(std::string&)>& edit) {
    // The edit works on the decoded .minisig text, and the signatures inside it are not
    // recomputed. Any change to a signed part therefore leaves them stale.
    std::string file = key.signature_file(data);
    edit(file);
    return b64(file);
}

// The payload that most cases sign: a small shell script.
constexpr std::string_view kInstaller = "#!/bin/sh\ntouch \"$MARKER\"\n";

// pubkey and signature are built per case from two fresh keys, so a case can mix our key with the
// other one's.
struct Case {
    const char* name;
    std::function<std::string(const SigningKey& key, const SigningKey& other)> pubkey;
    std::function<std::string(const SigningKey& key, const SigningKey& other)> signature;
    std::string data;
    const char* error;  // substring of the rejection; null when it verifies
};

TEST(Minisign, SignatureCheckTable) {
    const SigningKey key = SigningKey::generate();
    const SigningKey other = SigningKey::generate();
    const auto own = [](const SigningKey& k, const SigningKey&) { return k.pubkey_setting(); };
    const auto signed_ok = [](const SigningKey& k, const SigningKey&) {
        return k.signature(kInstaller);
    };
    // The signature still covers kInstaller alone, so the extra line must be caught as a content
    // mismatch.
    const std::string tampered = std::string(kInstaller) + "rm -rf \"$HOME\"\n";

    const Case cases[] = {
        {"prehashed signature verifies", own, signed_ok, std::string(kInstaller), nullptr},
        {"legacy signature verifies", own,
         [](const SigningKey& k, const SigningKey&) {
             // "Ed" signs the raw bytes, while the default "ED" signs their BLAKE2b hash. Both
             // forms must verify.
             return k.signature(kInstaller, {.algorithm = "Ed"});
         },
         std::string(kInstaller), nullptr},
        {"tampered file", own, signed_ok, tampered, "安装程序与签名不符"},
        {"empty file against a real signature", own, signed_ok, "", "安装程序与签名不符"},
        {"signed by another key", own,
         [](const SigningKey&, const SigningKey& o) { return o.signature(kInstaller); },
         std::string(kInstaller), "密钥 ID"},
        {"other key's bytes under our key id", own,
         [](const SigningKey& k, const SigningKey& o) {
             // The forged copy keeps the other key's key pair but carries our id. The key-id check
             // passes, so the rejection has to come from the signature itself, not from the key
             // ID.
             SigningKey forged = o;
             forged.id = k.id;
             return forged.signature(kInstaller);
         },
         std::string(kInstaller), "安装程序与签名不符"},
        {"trusted comment changed", own,
         [](const SigningKey& k, const SigningKey&) {
             return edit_signature_file(k, kInstaller, [](std::string& f) {
                 // Both timestamps are 20 characters, so the file keeps its shape. The global
                 // signature, made over the signature plus the trusted comment, no longer matches.
                 f.replace(f.find("timestamp:1765800000"), 20, "timestamp:1999999999");
             });
         },
         std::string(kInstaller), "受信任注释"},
        {"global signature line missing", own,
         [](const SigningKey& k, const SigningKey&) {
             // Searching from size() - 2 skips the final newline and finds the one that ends the
             // trusted-comment line. Erasing after it drops the global signature line.
             return edit_signature_file(
                 k, kInstaller, [](std::string& f) { f.erase(f.rfind('\n', f.size() - 2) + 1); });
         },
         std::string(kInstaller), "不是 minisign 签名文件"},
        {"unknown algorithm", own,
         [](const SigningKey& k, const SigningKey&) {
             // The signer writes any algorithm tag it is given. Here it is neither "ED" nor "Ed",
             // so the signature line itself is refused.
             return k.signature(kInstaller, {.algorithm = "Xx"});
         },
         std::string(kInstaller), "签名行格式错误"},
        {"signature not Base64", own,
         [](const SigningKey&, const SigningKey&) { return std::string("not base64 !!"); },
         std::string(kInstaller), "不是 Base64"},
        {"signature is the bare key line", own,
         [](const SigningKey& k, const SigningKey&) { return k.key_line(); },
         std::string(kInstaller), "不是 minisign 签名文件"},
        {"empty public key refuses everything",
         [](const SigningKey&, const SigningKey&) { return std::string(); }, signed_ok,
         std::string(kInstaller), "更新公钥未配置"},
        {"public key not Base64",
         [](const SigningKey&, const SigningKey&) { return std::string("%%%"); }, signed_ok,
         std::string(kInstaller), "更新公钥无效"},
        {"public key without its comment line",
         [](const SigningKey& k, const SigningKey&) { return b64(k.key_line() + "\n"); }, signed_ok,
         std::string(kInstaller), "不是 minisign 公钥文件"},
        {"public key line truncated",
         [](const SigningKey& k, const SigningKey&) {
             // The comment line is present but the key line is cut to 40 characters. The file has
             // the right shape, and only the key is invalid.
             return b64("untrusted comment: minisign public key\n" + k.key_line().substr(0, 40) +
                        "\n");
         },
         signed_ok, std::string(kInstaller), "更新公钥无效"},
    };
    // One directory for the whole table: each case overwrites the same installer file before
    // checking it.
    qmtest::TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pubkey = c.pubkey(key, other);
        const auto signature = c.signature(key, other);
        qmtest::write_file(tmp / "installer", c.data);
        // Each case is checked both in memory and over the file on disk, and both must reach the
        // same verdict.
        for (const auto& result : {verify(pubkey, signature, c.data),
                                   verify_file(pubkey, signature, tmp / "installer")}) {
            if (!c.error) {
                EXPECT_TRUE(result) << result.error().message;
            } else {
                // ASSERT stops here if a bad signature was accepted, so error() is never read from
                // a success.
                ASSERT_FALSE(result);
                EXPECT_NE(result.error().message.find(c.error), std::string::npos)
                    << result.error().message;
            }
        }
    }
}

TEST(Minisign, FileCheckCoversEveryByteOfALargeFile) {
    // Larger than one read, and not a multiple of it: a check that stopped after the first
    // piece, or dropped the last one, would let a changed tail through.
    const SigningKey key = SigningKey::generate();
    // 3 MiB plus 17 bytes, with byte i set to i * 131 % 251, so neighbouring bytes differ and a
    // single flipped bit changes the content.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
    std::string last_changed = data;
    // Flipping the lowest bit of one byte at each end, and dropping the last byte, gives three
    // files that must all fail against the one signature.
    last_changed.back() ^= 1;
    std::string first_changed = data;
    first_changed.front() ^= 1;
    const std::string truncated = data.substr(0, data.size() - 1);
    qmtest::TempDir tmp;
    struct Row {
        const char* name;
        const std::string* content;
        bool verifies;
    };
    const Row rows[] = {
        {"the signed file", &data, true},
        {"last byte changed", &last_changed, false},
        {"first byte changed", &first_changed, false},
        {"last byte missing", &truncated, false},
    };
    // The same four files are checked under a prehashed signature and a legacy one.
    for (const char* algorithm : {"ED", "Ed"}) {
        const auto signature = key.signature(data, {.algorithm = algorithm});
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(algorithm) + ": " + r.name);
            qmtest::write_file(tmp / "installer", *r.content);
            const auto result = verify_file(key.pubkey_setting(), signature, tmp / "installer");
            EXPECT_EQ(static_cast<bool>(result), r.verifies)
                << (result ? "" : result.error().message);
        }
    }
    // A folder in place of the installer is refused, not read.
    const auto folder = verify_file(key.pubkey_setting(), key.signature(data), tmp.path());
    // A read-only open of a directory succeeds, so this refusal comes from verify_minisign_file
    // itself.
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().message.find("不是普通文件"), std::string::npos);
}

TEST(Minisign, PublicKeySettingHasTheDocumentedLength) {
    // The build setting is the Base64 of a minisign public-key file: 152 characters.
    const auto setting = SigningKey::generate().pubkey_setting();
    // 39 comment characters + 16 hex + newline, plus 56 Base64 characters for the 42-byte key line
    // + newline, makes 113 bytes. Their Base64 is 38 * 4 = 152.
    EXPECT_EQ(setting.size(), 152u);
}

// A manifest version is an update only when compare_semver puts it above the running 6.1.68.
TEST(UpdateVersion, CompareTable) {
    const qm::SemVer running = *qm::parse_semver("6.1.68");
    struct Row {
        const char* manifest;
        bool is_update;
    };
    // "v6.1.68" parses to the running version. 100 compares above 68 as a number. A pre-release of
    // 6.1.69 is newer, but a pre-release of 6.1.68 ranks below its release. Build metadata after
    // '+' does not count.
    const Row rows[] = {
        {"6.1.68", false},      {"v6.1.68", false},        {"6.1.67", false},
        {"5.99.99", false},     {"6.1.69", true},          {"6.2.0", true},
        {"7.0.0", true},        {"6.1.100", true},         {"6.1.69-beta.1", true},
        {"6.1.68-rc.1", false}, {"6.1.68+build.7", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.manifest);
        auto v = qm::parse_semver(r.manifest);
        ASSERT_TRUE(v);
        EXPECT_EQ(qm::compare_semver(*v, running) > 0, r.is_update);
    }
}

}  // namespace
