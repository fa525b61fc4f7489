#pragma once
// Per-user protection of small secrets at rest (the session token). protect() gives a text that
// is safe to store in a settings file; unprotect() reverses it for the same user. One thread at a
// time; the calls may wait for the Secret Service (up to 5 s), so not on the GUI thread.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm::platform {

using TokenKey = std::vector<unsigned char>;

// One place a token key can be kept. lookup() only reads: it never makes a key.
class KeyStore {
public:
    enum class State { Absent, Found, Damaged, Unreachable };
    struct Lookup {
        State state = State::Absent;
        TokenKey key;        // with Found
        std::string detail;  // with Damaged and Unreachable: why
    };
    virtual ~KeyStore() = default;
    virtual Lookup lookup() = 0;
    virtual Status store(const TokenKey& key) = 0;
    virtual Status remove() = 0;
};

struct UnprotectFailure {
    std::string message;
    // A store that may hold the key did not answer (a Secret Service that is not running): the
    // value may open at a later start.
    bool key_out_of_reach = false;
};

struct Unprotected {
    std::string plain;
    // The value opened only with a key that is being given up: protect it again, store that,
    // then call stored().
    bool reprotect = false;
};

class DataProtection {
public:
    virtual ~DataProtection() = default;
    // A text beginning with kProtectedPrefix.
    virtual Result<std::string> protect(std::string_view plain) = 0;
    virtual std::expected<Unprotected, UnprotectFailure> unprotect(
        std::string_view protected_text) = 0;
    // The text protect() gave last is stored: a key that protects nothing any more goes.
    virtual void stored() = 0;
    // Asks the key stores now (each is asked once per process), so that a later protect() or
    // unprotect() does not wait for them. Changes nothing and logs nothing.
    virtual void prepare() = 0;
};

// Marks a protected value; a plain token never starts with it.
inline constexpr std::string_view kProtectedPrefix = "qm-protected:v1:";
inline bool is_protected(std::string_view text) { return text.starts_with(kProtectedPrefix); }

// The key in the Secret Service, schema "<identifier>.TokenKey".
std::unique_ptr<KeyStore> make_secret_service_key_store(std::string_view identifier);
// The key in the file ".token-key" (mode 0600) inside `private_dir`, which must be absolute.
std::unique_ptr<KeyStore> make_key_file_store(std::filesystem::path private_dir);

// The key is kept in `preferred` when it answers, else in `fallback`. A key found in either is
// used before a new one is made; a key found only in `fallback` moves to `preferred`.
// `preferred` may be null.
std::unique_ptr<DataProtection> make_data_protection(std::unique_ptr<KeyStore> preferred,
                                                     std::unique_ptr<KeyStore> fallback);

// The platform's protection for the current user of the application `identifier`: the Secret
// Service first, the key file inside `private_dir` where none answers (with a warning).
std::unique_ptr<DataProtection> make_data_protection(std::filesystem::path private_dir,
                                                     std::string_view identifier);

// The same scheme with a key file only (no Secret Service); used where no session bus exists.
std::unique_ptr<DataProtection> make_key_file_protection(std::filesystem::path private_dir);

}  // namespace qm::platform
