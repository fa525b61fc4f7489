// The protection this platform gives the session token: the key in the Secret Service, or in
// the key file next to the data it protects where no Secret Service answers.

#include "platform/data_protection.h"

namespace qm::platform {

std::unique_ptr<DataProtection> make_data_protection(std::filesystem::path private_dir,
                                                     std::string_view identifier) {
    return make_data_protection(
        identifier.empty() ? nullptr : make_secret_service_key_store(identifier),
        make_key_file_store(std::move(private_dir)));
}

}  // namespace qm::platform
