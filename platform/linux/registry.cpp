// The registry stand-in: one INI file per hive, a section per key path, a line per value
// ("Name=sz:text" or "Name=dword:0000000N"). Every write replaces the file atomically, so a
// reader never sees half a hive.

#include <unistd.h>

#include <QStandardPaths>
#include <QString>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "base/files.h"
#include "platform/registry.h"

namespace qm::platform {

// Stores the text as UTF-16 code units, low byte first, followed by a two-byte NUL terminator. For
// example, "A" becomes 41 00 00 00, and empty text becomes just 00 00.
RegValue reg_sz(std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    RegValue v{RegType::Sz, {}};
    for (QChar c : text) {
        v.data.push_back(static_cast<std::uint8_t>(c.unicode() & 0xFF));
        v.data.push_back(static_cast<std::uint8_t>(c.unicode() >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    return v;
}

// Lays the value out low byte first. For example, 0x12345678 becomes the bytes 78 56 34 12, which
// encode reassembles in the same order.
RegValue reg_dword(std::uint32_t value) {
    return {RegType::Dword,
            {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

namespace {

// Only this one hive file exists, inside the registry folder given to FileRegistry.
constexpr const char* kHiveFile = "HKEY_CURRENT_USER.ini";

// Key path -> value name -> encoded value, as the file holds them.
using Hive = std::map<std::string, std::map<std::string, std::string>>;

// Backslashes are doubled before anything else, so unescape can tell an escaped newline from a
// literal backslash followed by 'n'. Newlines and carriage returns are escaped so each value stays
// on the single line that load reads.
std::string escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A backslash takes the next character literally, except 'n' and 'r', which become a newline and a
// carriage return. A backslash at the very end of the string is kept as is.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Turns a RegValue into the text after '=' in the file. For a dword, the four bytes are
// reassembled low byte first and printed as eight lowercase hex digits, so 1 becomes
// "dword:00000001". Anything else is treated as a string: its bytes are read in pairs, and a NUL
// is dropped only when it is the final pair.
Result<std::string> encode(const RegValue& v) {
    if (v.type == RegType::Dword) {
        if (v.data.size() != 4) return fail("invalid REG_DWORD data");
        const std::uint32_t n = v.data[0] | v.data[1] << 8 | v.data[2] << 16 |
                                static_cast<std::uint32_t>(v.data[3]) << 24;
        std::array<char, 16> buf{};
        std::snprintf(buf.data(), buf.size(), "%08x", n);
        return std::string("dword:") + buf.data();
    }
    if (v.data.size() % 2 != 0) return fail("invalid REG_SZ data");
    QString text;
    for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
        const auto c = static_cast<char16_t>(v.data[i] | v.data[i + 1] << 8);
        if (c == 0 && i + 2 == v.data.size()) break;  // the terminating NUL
        text.append(QChar(c));
    }
    return "sz:" + escape(text.toStdString());
}

// The prefix picks the type. A string goes back through reg_sz, which adds the terminator that
// encode removed. A dword's hex digits are parsed in base 16.
Result<RegValue> decode(const std::string& encoded) {
    if (encoded.starts_with("sz:")) return reg_sz(unescape(encoded.substr(3)));
    if (encoded.starts_with("dword:"))
        return reg_dword(static_cast<std::uint32_t>(std::stoul(encoded.substr(6), nullptr, 16)));
    return fail("unsupported value type");
}

class FileRegistry : public Registry {
public:
    explicit FileRegistry(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // Lines that are blank or start with ';' are skipped. A bracketed line opens a section and
    // records it even if it stays empty, so a key made by create_key survives a later save. Other
    // lines split at the first '=', and lines that come before any section are ignored.
    Result<Hive> load() const {
        Hive hive;
        std::ifstream in(dir_ / kHiveFile);
        if (!in) return hive;  // a hive nobody wrote yet is empty
        std::string line, section;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == ';') continue;
            if (line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                hive[section];
            } else if (auto eq = line.find('='); eq != std::string::npos && !section.empty()) {
                hive[section][line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        return hive;
    }

    // Writes every section in the map's sorted key order, each followed by a blank line. The whole
    // text then replaces the file in one step, with private file mode.
    Status save(const Hive& hive) const {
        std::ostringstream text;
        for (const auto& [key, values] : hive) {
            text << '[' << key << "]\n";
            for (const auto& [name, value] : values) text << name << '=' << value << '\n';
            text << '\n';
        }
        auto saved = replace_file(dir_ / kHiveFile, text.str(), kPrivateFile);
        if (!saved) return fail(os_error_text(saved.error().code));
        return {};
    }

    Result<std::unique_ptr<RegistryKey>> create_key(std::string_view path) override;

    // The hive is loaded fresh on each call. A missing key and a missing value give the same
    // error, with code 2.
    Result<RegValue> get_value(std::string_view path, std::string_view name) override {
        auto hive = load();
        if (!hive) return std::unexpected(hive.error());
        auto key = hive->find(std::string(path));
        if (key == hive->end()) return fail(os_error_text("系统找不到指定的文件。", 2));
        auto value = key->second.find(std::string(name));
        if (value == key->second.end()) return fail(os_error_text("系统找不到指定的文件。", 2));
        return decode(value->second);
    }

private:
    std::filesystem::path dir_;
};

// Keeps a reference to its FileRegistry, so the key must not outlive the registry that created it.
// Each write reloads and saves the whole hive, and close has nothing to release.
class FileRegistryKey : public RegistryKey {
public:
    FileRegistryKey(FileRegistry& registry, std::string path)
        : registry_(registry), path_(std::move(path)) {}

    // Encoding happens before the hive is loaded, so a value that cannot be encoded leaves the
    // file untouched.
    Status set_value(std::string_view name, const RegValue& value) override {
        auto encoded = encode(value);
        if (!encoded) return std::unexpected(encoded.error());
        auto hive = registry_.load();
        if (!hive) return std::unexpected(hive.error());
        (*hive)[path_][std::string(name)] = *encoded;
        return registry_.save(*hive);
    }
    Status close() override { return {}; }

private:
    FileRegistry& registry_;
    std::string path_;
};

// A new key is saved at once as an empty section. An existing key causes no write, only a check
// that the folder is writable.
Result<std::unique_ptr<RegistryKey>> FileRegistry::create_key(std::string_view path) {
    auto hive = load();
    if (!hive) return std::unexpected(hive.error());
    const std::string key(path);
    if (!hive->contains(key)) {
        (*hive)[key];
        if (auto saved = save(*hive); !saved) return std::unexpected(saved.error());
    } else if (::access(dir_.c_str(), W_OK) != 0) {
        // Opening with full access fails the same way creating would.
        return fail(os_error_text(errno));
    }
    return std::unique_ptr<RegistryKey>(new FileRegistryKey(*this, key));
}

}  // namespace

std::unique_ptr<Registry> make_file_registry(std::filesystem::path dir) {
    return std::make_unique<FileRegistry>(std::move(dir));
}

// The hive ends up in "<config location>/<identifier>/registry". If Qt reports no writable config
// location, the path is relative to the working directory.
std::unique_ptr<Registry> make_user_registry(std::string_view identifier) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QStringLiteral(".");
    return make_file_registry(std::filesystem::path(base.toStdString()) / identifier / "registry");
}

}  // namespace qm::platform
