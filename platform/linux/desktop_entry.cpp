/*
 * Desktop entry text is built here: each value is escaped when it is added, kept in call order and
 * written as one group through replace_file. An Exec value is escaped in layers: per-argument
 * quoting, then percent doubling, then the key file's string escapes.
 */
#include "platform/linux/desktop_entry.h"

namespace qm::platform {
namespace {

// Any of these in an argument forces it into double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string quote_argument(const std::string& arg) {
    // An empty argument is quoted as well, giving "" so it still counts as an argument.
    if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) return arg;
    std::string out = "\"";
    for (const char c : arg) {
        // Only these four stay special inside double quotes; "a$b" becomes "a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string desktop_string_value(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string desktop_exec_value(const std::vector<std::string>& argv) {
    std::string joined;
    for (const auto& arg : argv) {
        if (!joined.empty()) joined += ' ';
        // A literal percent sign is written "%%" (field codes start with "%").
        for (const char c : quote_argument(arg))
            joined += c == '%' ? std::string("%%") : std::string(1, c);
    }
    // The backslashes from quoting are doubled here, so "a$b" is finally stored as "a\\$b".
    return desktop_string_value(joined);
}

DesktopEntry& DesktopEntry::set(std::string key, std::string_view value) {
    lines_.emplace_back(std::move(key), desktop_string_value(value));
    return *this;
}

DesktopEntry& DesktopEntry::set_exec(const std::vector<std::string>& argv) {
    lines_.emplace_back("Exec", desktop_exec_value(argv));
    return *this;
}

std::string DesktopEntry::text() const {
    std::string out = "[Desktop Entry]\n";
    // No sorting or duplicate check: a key set twice is written twice.
    for (const auto& [key, value] : lines_) out.append(key).append("=").append(value).append("\n");
    return out;
}

std::expected<void, WriteFailure> DesktopEntry::write(const std::filesystem::path& file) const {
    return replace_file(file, text(), kReadableFile);
}

}  // namespace qm::platform
