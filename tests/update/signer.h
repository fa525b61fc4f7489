#pragma once
// A minisign signer for the tests: a key pair made per run, signatures in both algorithms.
// No private key is ever written to disk.

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qmtest {

inline std::string b64(const void* data, size_t len) {
    std::string out(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), len,
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}
inline std::string b64(std::string_view s) { return b64(s.data(), s.size()); }

// The trusted comment the release step signs: the release's version and platform.
inline std::string release_comment(const std::string& version,
                                   const std::string& platform = "linux-x86_64") {
    return "program=quenmar version=" + version + " platform=" + platform + " file=i.sh";
}

struct SignParts {
    std::string algorithm = "ED";  // "ED" prehashed (minisign's default) or "Ed"
    std::string trusted_comment = "timestamp:1765800000\tfile:installer.sh\thashed";
};

struct SigningKey {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

    static SigningKey generate() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        SigningKey k;
        randombytes_buf(k.id.data(), k.id.size());
        crypto_sign_keypair(k.pk.data(), k.sk.data());
        return k;
    }

    std::string key_line() const {
        std::string raw = "Ed";
        raw.append(reinterpret_cast<const char*>(id.data()), id.size());
        raw.append(reinterpret_cast<const char*>(pk.data()), pk.size());
        return b64(raw);
    }
    // The build setting: Base64 of the public-key file.
    std::string pubkey_setting() const {
        // minisign names the key id in upper-case hex, most significant byte first.
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string id_hex;
        for (size_t i = id.size(); i-- > 0;) {
            id_hex += hex[id[i] >> 4];
            id_hex += hex[id[i] & 15];
        }
        return b64("untrusted comment: minisign public key " + id_hex + "\n" + key_line() + "\n");
    }

    using Parts = SignParts;
    std::array<unsigned char, crypto_sign_BYTES> raw_sign(std::string_view msg) const {
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                             sk.data());
        return sig;
    }
    // The .minisig file text for `data`.
    std::string signature_file(std::string_view data, const Parts& parts = {}) const {
        std::string msg(data);
        if (parts.algorithm == "ED") {
            unsigned char hash[crypto_generichash_BYTES_MAX];
            crypto_generichash(hash, sizeof hash,
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nullptr, 0);
            msg.assign(reinterpret_cast<const char*>(hash), sizeof hash);
        }
        const auto sig = raw_sign(msg);
        std::string line = parts.algorithm;
        line.append(reinterpret_cast<const char*>(id.data()), id.size());
        line.append(reinterpret_cast<const char*>(sig.data()), sig.size());
        std::string global_msg(reinterpret_cast<const char*>(sig.data()), sig.size());
        global_msg += parts.trusted_comment;
        const auto global = raw_sign(global_msg);
        return "untrusted comment: signature from minisign secret key\n" + b64(line) +
               "\ntrusted comment: " + parts.trusted_comment + "\n" +
               b64(global.data(), global.size()) + "\n";
    }
    // The manifest's "signature": Base64 of the .minisig file.
    std::string signature(std::string_view data, const Parts& parts = {}) const {
        return b64(signature_file(data, parts));
    }
};

}  // namespace qmtest
