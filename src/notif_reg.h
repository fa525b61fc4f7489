#pragma once
// The AppUserModelID registration: the current user's registry key that gives toasts the
// product's name and icon, and the process's own identifier. Run once by the setup step.

#include <optional>
#include <string>

#include "base/result.h"
#include "platform/registry.h"
#include "platform/toast.h"

namespace quenmar {

inline constexpr const char* kAumidKeyPrefix = R"(Software\Classes\AppUserModelId\)";

// The running executable's path as text (invalid Unicode replaced by U+FFFD); none when it
// cannot be obtained. GUI thread (needs the application object).
std::optional<std::string> executable_path_text();

// The registration of the identifier `app_id` against the given registry and process
// identity; `exe_path` none writes an empty IconUri.
qm::Status register_aumid(qm::platform::Registry& registry, qm::platform::ProcessIdentity& identity,
                          const std::string& app_id, const std::optional<std::string>& exe_path);
// The same against the current user's registry and this process.
qm::Status register_aumid(const std::string& app_id);

// True when the executable's directory text (none: it could not be determined) ends with a
// development build directory, so toasts go out under the default sender.
bool is_dev_build_dir(const std::optional<std::string>& exe_path);
bool is_dev_build_dir();

}  // namespace quenmar
