#pragma once
// The per-user configuration registry (Windows: the real registry under HKEY_CURRENT_USER).
// Values carry their registry type and raw data exactly as RegSetValueExW takes them.
// Any single thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm::platform {

enum class RegType : std::uint32_t { Sz = 1, Dword = 4 };

struct RegValue {
    RegType type;
    std::vector<std::uint8_t> data;  // REG_SZ: UTF-16LE with its NUL; REG_DWORD: 4 bytes LE
    bool operator==(const RegValue&) const = default;
};

// REG_SZ data for a UTF-8 text: UTF-16LE with the terminating NUL counted.
RegValue reg_sz(std::string_view utf8);
RegValue reg_dword(std::uint32_t value);

class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    virtual Status set_value(std::string_view name, const RegValue& value) = 0;
    virtual Status close() = 0;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Creates the key under the current user, or opens it when it exists. The error is the
    // operating system's text ("... (os error N)").
    virtual Result<std::unique_ptr<RegistryKey>> create_key(std::string_view path) = 0;
    virtual Result<RegValue> get_value(std::string_view path, std::string_view name) = 0;
};

// The current user's registry. Linux: one INI file per hive (HKEY_CURRENT_USER.ini) in
// $XDG_CONFIG_HOME/<identifier>/registry, a section per key.
std::unique_ptr<Registry> make_user_registry(std::string_view identifier);
// The same INI backend on a folder of the caller's choice.
std::unique_ptr<Registry> make_file_registry(std::filesystem::path dir);

}  // namespace qm::platform
