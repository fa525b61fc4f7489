// The token key in the Secret Service (libsecret), under the schema "<identifier>.TokenKey".
// Every call gives up after a few seconds: a keyring may wait for a prompt nobody can answer.

#include <libsecret/secret.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/base64.h"
#include "platform/data_protection.h"

namespace qm::platform {
namespace {

using State = KeyStore::State;

// Copies the message before freeing the GError, so the caller must not use the error afterwards.
std::string take_error(GError* error) {
    std::string msg = error->message;
    g_error_free(error);
    return msg;
}

// The Secret Service schema of the key, named "<identifier>.TokenKey"; `name` must outlive it.
SecretSchema key_schema(const std::string& name) {
    // The schema has a single string attribute, "purpose", and the null entry ends the attribute
    // list. Only name.c_str() is stored, so the schema depends on that string staying put.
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
    // This member is declared before timer, so it exists before the timer thread starts using it.
    GCancellable* cancellable = g_cancellable_new();
    std::thread timer;
    std::atomic<bool> done{false};
    // The timer checks every 20 ms and cancels only if the call has not finished when the limit
    // runs out.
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
    // done is set first so the timer thread leaves within one 20 ms sleep. The thread is joined
    // before the cancellable is released, so it never touches a freed object.
    ~Deadline() {
        done = true;
        timer.join();
        g_object_unref(cancellable);
    }
};

constexpr auto kSecretServiceLimit = std::chrono::seconds(5);

class SecretServiceKeyStore : public KeyStore {
public:
    // name_ is constructed before schema_ because of the order the members are declared in.
    // Copying is disabled because schema_ points into name_'s buffer.
    explicit SecretServiceKeyStore(std::string_view identifier)
        : name_(std::string(identifier) + ".TokenKey"), schema_(key_schema(name_)) {}
    SecretServiceKeyStore(const SecretServiceKeyStore&) = delete;
    SecretServiceKeyStore& operator=(const SecretServiceKeyStore&) = delete;

    // Without a session bus address, the lookup is reported as Unreachable without calling
    // libsecret. A lookup that finds nothing returns the default Lookup. A stored value must
    // decode from base64 to exactly crypto_secretbox_KEYBYTES bytes, or it is reported as Damaged.
    Lookup lookup() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            return {State::Unreachable, {}, "no session bus"};
        Deadline deadline(kSecretServiceLimit);
        GError* error = nullptr;
        gchar* stored = secret_password_lookup_sync(&schema_, deadline.cancellable, &error,
                                                    "purpose", "session-token", nullptr);
        if (error) return {State::Unreachable, {}, take_error(error)};
        if (!stored) return {};
        auto key = base64_decode(stored);
        secret_password_free(stored);
        if (key && key->size() == crypto_secretbox_KEYBYTES) return {State::Found, *key, {}};
        return {State::Damaged, {}, "the key in the Secret Service is damaged"};
    }

    // The key is saved as base64 text in the default collection, under purpose=session-token. This
    // is the same attribute pair that lookup and remove use.
    Status store(const TokenKey& key) override {
        Deadline deadline(kSecretServiceLimit);
        GError* error = nullptr;
        const std::string text = base64_encode({key.data(), key.size()});
        secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, "Quenmar token key",
                                   text.c_str(), deadline.cancellable, &error, "purpose",
                                   "session-token", nullptr);
        if (error) return fail(take_error(error));
        return {};
    }

    // Clears every item that matches purpose=session-token, bounded by the same five-second
    // deadline.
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

}  // namespace

std::unique_ptr<KeyStore> make_secret_service_key_store(std::string_view identifier) {
    return std::make_unique<SecretServiceKeyStore>(identifier);
}

}  // namespace qm::platform
