/*
 * Checks minisign signatures with libsodium's Ed25519. parse_signature decodes the Base64
 * public-key file and .minisig text, checks their line layout and algorithm tags, and requires the
 * signature's key id to match the key before any data is looked at. check_signed then verifies the
 * data signature over either the raw bytes (tag "Ed") or their 64-byte BLAKE2b hash (tag "ED"),
 * and after it the global signature over signature plus trusted comment. verify_minisign works on
 * a span in memory; verify_minisign_file maps the file or streams it with pread.
 */
#include "framework/update/minisign.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/fd.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The lines of a minisign file, without line ends; an empty last line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // Example: "a\r\nb\n" gives {"a", "b"}, while "a\n\nb" keeps the empty middle line; the views
    // point into `text`, so its buffer must outlive the result.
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
    // A public-key file is exactly two lines: the untrusted comment and the Base64 key line.
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail("更新公钥无效: 不是 minisign 公钥文件");
    // The key line decodes to 42 bytes: the tag "Ed", an 8-byte key id and the 32-byte Ed25519
    // key, copied out at offsets 2 and 10.
    const auto raw = base64_decode(lines[1]);
    if (!raw || raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || (*raw)[0] != 'E' ||
        (*raw)[1] != 'd')
        return fail("更新公钥无效: 密钥行格式错误");
    PublicKey pk;
    std::copy_n(raw->begin() + 2, pk.key_id.size(), pk.key_id.begin());
    std::copy_n(raw->begin() + 10, pk.key.size(), pk.key.begin());
    return pk;
}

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
    // libsodium must be initialised before its other calls; a repeated initialisation is harmless.
    if (sodium_init() < 0) return fail("libsodium 初始化失败");
    auto pk = parse_public_key(pubkey_base64);
    if (!pk) return std::unexpected(pk.error());
    const auto file = base64_decode(signature_base64);
    if (!file) return fail("签名无效: 不是 Base64 文本");
    const std::string text(file->begin(), file->end());
    const auto lines = lines_of(text);
    // A .minisig file is exactly four lines: untrusted comment, signature line, trusted comment,
    // global signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("签名无效: 不是 minisign 签名文件");
    // The signature line decodes to 74 bytes: "Ed" (bytes signed directly) or "ED" (BLAKE2b-512
    // prehashed), the key id, then the 64-byte signature.
    const auto sig = base64_decode(lines[1]);
    if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || (*sig)[0] != 'E' ||
        ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
        return fail("签名无效: 签名行格式错误");
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return fail("签名无效: 全局签名格式错误");
    // Key ids are compared before any signature maths, so a file signed by another key fails with
    // its own message.
    if (!std::equal(sig->begin() + 2, sig->begin() + 10, pk->key_id.begin()))
        return fail("签名验证失败: 签名的密钥 ID 与更新公钥不符");
    ParsedSignature out;
    out.key = *pk;
    out.prehashed = (*sig)[1] == 'D';
    std::copy_n(sig->begin() + 10, out.signature.size(), out.signature.begin());
    out.global = std::move(*global);
    // Only the text after "trusted comment: " is kept, since that is what the global signature
    // covers.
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
    // The global signature's message is the 64 signature bytes followed by the comment bytes.
    signed_comment.insert(signed_comment.end(), p.comment.begin(), p.comment.end());
    if (crypto_sign_verify_detached(p.global.data(), signed_comment.data(), signed_comment.size(),
                                    p.key.key.data()) != 0)
        return fail("签名验证失败: 受信任注释与签名不符");
    return {};
}

using Hash = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

// The check of `p` over the whole content of `fd`.
Status verify_file(const ParsedSignature& p, int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return fail("无法读取安装程序: " + os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail("无法读取安装程序: 不是普通文件");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    if (!p.prehashed) {
        // The legacy form signs the bytes themselves: mapped, so the page cache holds them.
        if (size == 0) return check_signed(p, {});
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) return fail("无法读取安装程序: " + os_error_text(errno));
        auto verified = check_signed(p, {static_cast<const std::uint8_t*>(map), size});
        ::munmap(map, size);
        return verified;
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // Reads 1 MiB at a time at explicit offsets from 0, so the descriptor's own position neither
    // matters nor moves; EINTR is retried and a read of 0 ends the loop. Example: a 2.5 MiB file
    // takes three reads of data and a fourth returning 0.
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = retry_on_eintr(
            [&] { return ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset)); });
        if (n < 0) return fail("无法读取安装程序: " + os_error_text(errno));
        if (n == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    Hash hash{};
    // The 64-byte hash length matches verify_minisign, so both paths check the same prehash.
    crypto_generichash_final(&state, hash.data(), hash.size());
    return check_signed(p, hash);
}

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
                            int fd, std::string* trusted_comment) {
    auto parsed = parse_signature(pubkey_base64, signature_base64);
    if (!parsed) return std::unexpected(parsed.error());
    auto verified = verify_file(*parsed, fd);
    // The comment is written only after a full verification, so a failure leaves the caller's
    // string as it was.
    if (verified && trusted_comment) *trusted_comment = parsed->comment;
    return verified;
}

}  // namespace qm
