// Linux data protection: libsodium secretbox with a per-user 32-byte key. The key is kept in the
// Secret Service (libsecret); without one, in a private key file next to the data it protects.

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "base/base64.h"
#include "base/fd.h"
#include "base/files.h"
#include "base/log.h"
#include "platform/data_protection.h"

namespace qm::platform {
namespace {

constexpr std::string_view kTarget = "platform::data_protection";
constexpr const char* kKeyFile = ".token-key";
using State = KeyStore::State;

std::string to_base64(const unsigned char* data, size_t len) { return base64_encode({data, len}); }

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
    return base64_decode(text);
}

TokenKey new_key() {
    TokenKey key(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    return key;
}

std::string take_error(GError* error) {
    std::string msg = error->message;
    g_error_free(error);
    return msg;
}

// The Secret Service schema of the key, named "<identifier>.TokenKey"; `name` must outlive it.
SecretSchema key_schema(const std::string& name) {
    return {
        name.c_str(),
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
}

// Cancels a blocking libsecret call that does not answer in time (a keyring that waits for a
// prompt nobody can answer).
struct Deadline {
    GCancellable* cancellable = g_cancellable_new();
    std::thread timer;
    std::atomic<bool> done{false};
    explicit Deadline(std::chrono::seconds limit) {
        timer = std::thread([this, limit] {
            const auto until = std::chrono::steady_clock::now() + limit;
            while (!done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!done) g_cancellable_cancel(cancellable);
        });
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() {
        done = true;
        timer.join();
        g_object_unref(cancellable);
    }
};

constexpr auto kSecretServiceLimit = std::chrono::seconds(5);

class SecretServiceKeyStore : public KeyStore {
public:
    explicit SecretServiceKeyStore(std::string_view identifier)
        : name_(std::string(identifier) + ".TokenKey"), schema_(key_schema(name_)) {}
    SecretServiceKeyStore(const SecretServiceKeyStore&) = delete;
    SecretServiceKeyStore& operator=(const SecretServiceKeyStore&) = delete;

    Lookup lookup() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            return {State::Unreachable, {}, "no session bus"};
        Deadline deadline(kSecretServiceLimit);
        GError* error = nullptr;
        gchar* stored = secret_password_lookup_sync(&schema_, deadline.cancellable, &error,
                                                    "purpose", "session-token", nullptr);
        if (error) return {State::Unreachable, {}, take_error(error)};
        if (!stored) return {};
        auto key = from_base64(stored);
        secret_password_free(stored);
        if (key && key->size() == crypto_secretbox_KEYBYTES) return {State::Found, *key, {}};
        return {State::Damaged, {}, "the key in the Secret Service is damaged"};
    }

    Status store(const TokenKey& key) override {
        Deadline deadline(kSecretServiceLimit);
        GError* error = nullptr;
        const std::string text = to_base64(key.data(), key.size());
        secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, "Quenmar token key",
                                   text.c_str(), deadline.cancellable, &error, "purpose",
                                   "session-token", nullptr);
        if (error) return fail(take_error(error));
        return {};
    }

    Status remove() override {
        Deadline deadline(kSecretServiceLimit);
        GError* error = nullptr;
        secret_password_clear_sync(&schema_, deadline.cancellable, &error, "purpose",
                                   "session-token", nullptr);
        if (error) return fail(take_error(error));
        return {};
    }

private:
    std::string name_;
    SecretSchema schema_;  // names name_, so it comes after it
};

class KeyFileStore : public KeyStore {
public:
    explicit KeyFileStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

    Lookup lookup() override {
        if (auto usable = check_dir(); !usable)
            return {State::Unreachable, {}, usable.error().message};
        const auto path = dir_ / kKeyFile;
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT) return {};
            return {State::Unreachable,
                    {},
                    "cannot read " + path.string() + ": " + os_error_text(errno)};
        }
        // One byte more than a key tells a long file from a whole one; a read error leaves it
        // short.
        TokenKey key(crypto_secretbox_KEYBYTES + 1);
        const ssize_t got = read_up_to(fd.get(), key.data(), key.size());
        if (got != static_cast<ssize_t>(crypto_secretbox_KEYBYTES))
            return {State::Damaged, {}, "the key file " + path.string() + " is damaged"};
        key.resize(crypto_secretbox_KEYBYTES);
        return {State::Found, std::move(key), {}};
    }

    Status store(const TokenKey& key) override {
        if (auto usable = check_dir(); !usable) return usable;
        const auto path = dir_ / kKeyFile;
        // A file that is there is damaged; it goes first, so the new one is made with mode 0600
        // whatever the old one had. Leftovers of an interrupted write hold a key: they go too.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        remove_stale_temporaries(path);
        return write_file_atomically(
            path, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
            kPrivateFile);
    }

    Status remove() override {
        if (auto usable = check_dir(); !usable) return usable;
        const auto path = dir_ / kKeyFile;
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) return fail("cannot remove " + path.string() + ": " + os_error_text(ec.value()));
        return {};
    }

private:
    // A relative folder would put the key wherever the process happens to run.
    Status check_dir() const {
        if (dir_.is_absolute()) return {};
        return fail("the token key folder \"" + dir_.string() + "\" is not an absolute path");
    }

    std::filesystem::path dir_;
};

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
        return std::string(kProtectedPrefix) + to_base64(box.data(), box.size());
    }

    std::expected<Unprotected, UnprotectFailure> unprotect(std::string_view text) override {
        const auto failed = [](std::string why, bool out_of_reach = false) {
            return std::unexpected(UnprotectFailure{std::move(why), out_of_reach});
        };
        if (!is_protected(text)) return failed("not a protected value");
        if (sodium_init() < 0) return failed("libsodium could not be initialised");
        auto box = from_base64(text.substr(kProtectedPrefix.size()));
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

std::unique_ptr<KeyStore> make_secret_service_key_store(std::string_view identifier) {
    return std::make_unique<SecretServiceKeyStore>(identifier);
}

std::unique_ptr<KeyStore> make_key_file_store(std::filesystem::path private_dir) {
    return std::make_unique<KeyFileStore>(std::move(private_dir));
}

std::unique_ptr<DataProtection> make_data_protection(std::unique_ptr<KeyStore> preferred,
                                                     std::unique_ptr<KeyStore> fallback) {
    return std::make_unique<SecretBoxProtection>(std::move(preferred), std::move(fallback));
}

std::unique_ptr<DataProtection> make_data_protection(std::filesystem::path private_dir,
                                                     std::string_view identifier) {
    return make_data_protection(
        identifier.empty() ? nullptr : make_secret_service_key_store(identifier),
        make_key_file_store(std::move(private_dir)));
}

std::unique_ptr<DataProtection> make_key_file_protection(std::filesystem::path private_dir) {
    return make_data_protection(nullptr, make_key_file_store(std::move(private_dir)));
}

}  // namespace qm::platform
