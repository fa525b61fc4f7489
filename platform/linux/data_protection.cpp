// Linux data protection: libsodium secretbox with a per-user 32-byte key. The key is kept in the
// Secret Service (libsecret); without one, in a private key file next to the data it protects.

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/data_protection.h"

namespace qm::platform {
namespace {

constexpr std::string_view kTarget = "platform::data_protection";
constexpr const char* kKeyFile = ".token-key";
using Key = std::vector<unsigned char>;

std::string to_base64(const unsigned char* data, size_t len) {
    std::string out(sodium_base64_encoded_len(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
    std::vector<unsigned char> out(text.size());
    size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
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
    ~Deadline() {
        done = true;
        timer.join();
        g_object_unref(cancellable);
    }
};

Result<Key> key_from_secret_service(const SecretSchema& schema) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return fail("no session bus");
    Deadline deadline(std::chrono::seconds(5));
    GError* error = nullptr;
    gchar* stored = secret_password_lookup_sync(&schema, deadline.cancellable, &error, "purpose",
                                                "session-token", nullptr);
    if (error) {
        std::string msg = error->message;
        g_error_free(error);
        return fail(msg);
    }
    if (stored) {
        auto key = from_base64(stored);
        secret_password_free(stored);
        if (key && key->size() == crypto_secretbox_KEYBYTES) return *key;
        return fail("the stored key is damaged");
    }
    Key key(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    const std::string text = to_base64(key.data(), key.size());
    secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "Quenmar token key",
                               text.c_str(), deadline.cancellable, &error, "purpose",
                               "session-token", nullptr);
    if (error) {
        std::string msg = error->message;
        g_error_free(error);
        return fail(msg);
    }
    return key;
}

Result<Key> key_from_file(const std::filesystem::path& dir) {
    const auto path = dir / kKeyFile;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        Key key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (key.size() == crypto_secretbox_KEYBYTES) return key;
        return fail("the key file " + path.string() + " is damaged");
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    Key key(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create " + path.string() + ": " + os_error_text(errno));
    const bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    const int err = errno;
    ::fsync(fd);
    ::close(fd);
    if (!ok) return fail("cannot write " + path.string() + ": " + os_error_text(err));
    return key;
}

class SecretBoxProtection : public DataProtection {
public:
    // An empty `identifier` keeps the key in the key file only.
    SecretBoxProtection(std::filesystem::path dir, std::string_view identifier)
        : dir_(std::move(dir)),
          schema_name_(identifier.empty() ? std::string() : std::string(identifier) + ".TokenKey"),
          schema_(key_schema(schema_name_)) {}
    SecretBoxProtection(const SecretBoxProtection&) = delete;
    SecretBoxProtection& operator=(const SecretBoxProtection&) = delete;

    Result<std::string> protect(std::string_view plain) override {
        auto key = ensure_key();
        if (!key) return std::unexpected(key.error());
        std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                       plain.size());
        unsigned char* nonce = box.data();
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                              nonce, (*key)->data());
        return std::string(kProtectedPrefix) + to_base64(box.data(), box.size());
    }

    Result<std::string> unprotect(std::string_view text) override {
        if (!is_protected(text)) return fail("not a protected value");
        auto box = from_base64(text.substr(kProtectedPrefix.size()));
        if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
            return fail("the protected value is damaged");
        auto key = ensure_key();
        if (!key) return std::unexpected(key.error());
        std::string plain(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES,
                          '\0');
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                       box->data() + crypto_secretbox_NONCEBYTES,
                                       box->size() - crypto_secretbox_NONCEBYTES, box->data(),
                                       (*key)->data()) != 0)
            return fail("the protected value was made with another key");
        return plain;
    }

private:
    Result<Key*> ensure_key() {
        if (key_) return &*key_;
        if (sodium_init() < 0) return fail("libsodium could not be initialised");
        if (!schema_name_.empty()) {
            auto k = key_from_secret_service(schema_);
            if (k) {
                key_ = std::move(*k);
                return &*key_;
            }
            log::warn(kTarget, "Secret Service 不可用（{}），令牌密钥改存于本地密钥文件",
                      k.error().message);
        }
        auto k = key_from_file(dir_);
        if (!k) return std::unexpected(k.error());
        key_ = std::move(*k);
        return &*key_;
    }

    std::filesystem::path dir_;
    std::string schema_name_;
    SecretSchema schema_;  // names schema_name_, so it comes after it
    std::optional<Key> key_;
};

}  // namespace

std::unique_ptr<DataProtection> make_data_protection(std::filesystem::path private_dir,
                                                     std::string_view identifier) {
    return std::make_unique<SecretBoxProtection>(std::move(private_dir), identifier);
}

std::unique_ptr<DataProtection> make_key_file_protection(std::filesystem::path private_dir) {
    return std::make_unique<SecretBoxProtection>(std::move(private_dir), std::string_view());
}

}  // namespace qm::platform
