// The protection of the session token, whatever keeps its key: libsodium's secretbox with one
// per-user 32-byte key, and the policy of where that key lives. The key is looked for in the
// preferred store first, then in the fallback; a key found only in the fallback moves to the
// preferred store when that one is empty, and a value opened with a key that is being given up
// is protected again (reprotect) before the old key goes. The log texts name the preferred
// store the Secret Service and the fallback the local key file, which is what they are here.

#include <sodium.h>

#include <optional>
#include <utility>

#include "base/base64.h"
#include "base/log.h"
#include "platform/data_protection.h"

namespace qm::platform {
namespace {

constexpr std::string_view kTarget = "platform::data_protection";
using State = KeyStore::State;

TokenKey new_key() {
    TokenKey key(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    return key;
}

// One key store and what it held when last asked (asked once per process; the Secret Service
// may take seconds to answer).
class Source {
public:
    explicit Source(std::unique_ptr<KeyStore> store) : store_(std::move(store)) {}
    explicit operator bool() const { return store_ != nullptr; }
    const KeyStore::Lookup& look() {
        if (!seen_) seen_ = store_->lookup();
        return *seen_;
    }
    bool holds_key() { return look().state == State::Found; }
    // Something is there that a move leaves behind.
    bool holds_something() {
        return look().state == State::Found || look().state == State::Damaged;
    }
    // A copy: `key` may live in another source's lookup.
    Status store(TokenKey key) {
        auto ok = store_->store(key);
        if (ok) seen_ = KeyStore::Lookup{State::Found, std::move(key), {}};
        return ok;
    }
    Status remove() {
        auto ok = store_->remove();
        if (ok) seen_ = KeyStore::Lookup{};
        return ok;
    }
    void unreachable(std::string why) {
        seen_ = KeyStore::Lookup{State::Unreachable, {}, std::move(why)};
    }

private:
    std::unique_ptr<KeyStore> store_;
    std::optional<KeyStore::Lookup> seen_;
};

class SecretBoxProtection : public DataProtection {
public:
    SecretBoxProtection(std::unique_ptr<KeyStore> preferred, std::unique_ptr<KeyStore> fallback)
        : preferred_(std::move(preferred)), fallback_(std::move(fallback)) {}

    Result<std::string> protect(std::string_view plain) override {
        if (sodium_init() < 0) return fail("libsodium could not be initialised");
        auto key = key_to_protect();
        if (!key) return std::unexpected(key.error());
        std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                       plain.size());
        unsigned char* nonce = box.data();
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                              nonce, key->data());
        return std::string(kProtectedPrefix) + base64_encode({box.data(), box.size()});
    }

    std::expected<Unprotected, UnprotectFailure> unprotect(std::string_view text) override {
        const auto failed = [](std::string why, bool out_of_reach = false) {
            return std::unexpected(UnprotectFailure{std::move(why), out_of_reach});
        };
        if (!is_protected(text)) return failed("not a protected value");
        if (sodium_init() < 0) return failed("libsodium could not be initialised");
        auto box = base64_decode(text.substr(kProtectedPrefix.size()));
        if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
            return failed("the protected value is damaged");

        if (preferred_ && preferred_.holds_key()) {
            if (auto plain = open(*box, preferred_.look().key)) {
                // A move whose last step did not happen: the key file protects nothing now.
                if (fallback_.holds_something()) retire_fallback();
                return Unprotected{std::move(*plain), false};
            }
        }
        const KeyStore::Lookup& file = fallback_.look();
        if (file.state == State::Found) {
            if (auto plain = open(*box, file.key)) {
                if (!preferred_) return Unprotected{std::move(*plain), false};
                const State there = preferred_.look().state;
                if (there == State::Found) return Unprotected{std::move(*plain), true};
                if (there == State::Absent)
                    move_to_preferred(file.key);
                else
                    warn_fallback();
                return Unprotected{std::move(*plain), false};
            }
        }
        const bool out_of_reach = (preferred_ && preferred_.look().state == State::Unreachable) ||
                                  file.state == State::Unreachable;
        if (file.state == State::Damaged) return failed(file.detail, out_of_reach);
        const bool any_key = (preferred_ && preferred_.holds_key()) || file.state == State::Found;
        if (any_key) return failed("the protected value was made with another key", out_of_reach);
        std::string why = "no token key can be reached";
        if (preferred_ && preferred_.look().state != State::Absent)
            why += " (Secret Service: " + preferred_.look().detail + ")";
        if (file.state == State::Unreachable) why += " (" + file.detail + ")";
        return failed(why, out_of_reach);
    }

    void stored() override {
        if (retire_after_store_) retire_fallback();
        retire_after_store_ = false;
    }

    void prepare() override {
        if (preferred_) (void)preferred_.look();
        (void)fallback_.look();
    }

private:
    static std::optional<std::string> open(const std::vector<unsigned char>& box,
                                           const TokenKey& key) {
        std::string plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES,
                          '\0');
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                       box.data() + crypto_secretbox_NONCEBYTES,
                                       box.size() - crypto_secretbox_NONCEBYTES, box.data(),
                                       key.data()) != 0)
            return std::nullopt;
        return plain;
    }

    // The key a new value is protected with: the one already kept, preferably in the Secret
    // Service; a new one only where none can be reached.
    Result<TokenKey> key_to_protect() {
        if (preferred_) {
            const KeyStore::Lookup& there = preferred_.look();
            if (there.state == State::Found) {
                retire_after_store_ = fallback_.holds_something();
                return there.key;
            }
            if (there.state == State::Absent) {
                const bool from_file = fallback_.holds_key();
                TokenKey key = from_file ? fallback_.look().key : new_key();
                auto kept = preferred_.store(key);
                if (kept) {
                    retire_after_store_ = fallback_.holds_something();
                    return key;
                }
                preferred_.unreachable(kept.error().message);
            }
            warn_fallback();
        }
        const KeyStore::Lookup& file = fallback_.look();
        if (file.state == State::Found) return file.key;
        if (file.state == State::Unreachable) return fail(file.detail);
        if (file.state == State::Damaged)
            log::warn(kTarget, "令牌密钥文件已损坏，已换成新的密钥: {}", file.detail);
        TokenKey key = new_key();
        if (auto kept = fallback_.store(key); !kept) return std::unexpected(kept.error());
        return key;
    }

    // The value opened with the key file's key and nothing is kept in the Secret Service yet:
    // the key goes there, and the key file is no longer needed.
    void move_to_preferred(const TokenKey& key) {
        if (auto kept = preferred_.store(key); !kept) {
            log::warn(kTarget, "令牌密钥未能移入 Secret Service（{}），仍使用本地密钥文件",
                      kept.error().message);
            preferred_.unreachable(kept.error().message);
            return;
        }
        log::info(kTarget, "令牌密钥已移入 Secret Service");
        retire_fallback();
    }

    void retire_fallback() {
        if (auto gone = fallback_.remove(); !gone)
            log::warn(kTarget, "本地密钥文件未能删除: {}", gone.error().message);
        else
            log::info(kTarget, "本地密钥文件已删除，令牌密钥保存在 Secret Service 中");
    }

    void warn_fallback() {
        if (warned_) return;
        warned_ = true;
        log::warn(kTarget, "Secret Service 不可用（{}），令牌密钥改存于本地密钥文件",
                  preferred_.look().detail);
    }

    Source preferred_;
    Source fallback_;
    bool retire_after_store_ = false;
    bool warned_ = false;
};

}  // namespace

std::unique_ptr<DataProtection> make_data_protection(std::unique_ptr<KeyStore> preferred,
                                                     std::unique_ptr<KeyStore> fallback) {
    return std::make_unique<SecretBoxProtection>(std::move(preferred), std::move(fallback));
}

std::unique_ptr<DataProtection> make_key_file_protection(std::filesystem::path private_dir) {
    return make_data_protection(nullptr, make_key_file_store(std::move(private_dir)));
}

}  // namespace qm::platform
