#pragma once
// Per-user protection of small secrets at rest (the session token). protect() gives a text that
// is safe to store in a settings file; unprotect() reverses it for the same user. GUI thread or
// any single thread at a time.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::platform {

class DataProtection {
public:
    virtual ~DataProtection() = default;
    // A text beginning with protected_prefix().
    virtual Result<std::string> protect(std::string_view plain) = 0;
    virtual Result<std::string> unprotect(std::string_view protected_text) = 0;
};

// Marks a protected value; a plain token never starts with it.
inline constexpr std::string_view kProtectedPrefix = "qm-protected:v1:";
inline bool is_protected(std::string_view text) { return text.starts_with(kProtectedPrefix); }

// The platform's protection for the current user of the application `identifier`. On Linux the
// key lives in the Secret Service (schema "<identifier>.TokenKey"); where none answers, in a key
// file (mode 0600) inside `private_dir`, with a warning.
std::unique_ptr<DataProtection> make_data_protection(std::filesystem::path private_dir,
                                                     std::string_view identifier);

// The same scheme with a key file only (no Secret Service); used where no session bus exists.
std::unique_ptr<DataProtection> make_key_file_protection(std::filesystem::path private_dir);

}  // namespace qm::platform
