#include "framework/plugins/autostart.h"

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "framework/app.h"

namespace qm {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string quote_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The escapes of a key file's string value.
std::string escape_string_value(const std::string& value) {
    std::string out;
    for (char c : value) {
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

}  // namespace

std::string desktop_exec_value(const std::vector<std::string>& argv) {
    std::string joined;
    for (const auto& arg : argv) {
        if (!joined.empty()) joined += ' ';
        std::string quoted = quote_argument(arg);
        // A literal percent sign is written "%%" (field codes start with "%").
        for (char c : quoted) joined += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return escape_string_value(joined);
}

Result<std::filesystem::path> AutostartPlugin::entry_path(const std::string& identifier) {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        return fail("无法确定配置目录");
    return base / "autostart" / (identifier + ".desktop");
}

bool AutostartPlugin::handle(App& app, std::string_view command, Invocation& call) {
    if (command != "is_enabled" && command != "enable" && command != "disable") return false;
    auto path = entry_path(app.context().identifier);
    if (!path) {
        call.responder.reject(path.error().message);
        return true;
    }
    std::error_code ec;
    if (command == "is_enabled") {
        call.responder.resolve(std::filesystem::is_regular_file(*path, ec));
        return true;
    }
    if (command == "disable") {
        if (!std::filesystem::remove(*path, ec) && ec)
            call.responder.reject(os_error_text(ec.message(), ec.value()));
        else
            call.responder.resolve();
        return true;
    }
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) {
        call.responder.reject(os_error_text(ec.message(), ec.value()));
        return true;
    }
    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.0\n"
        << "Name=" << escape_string_value(app.context().product_name) << "\n"
        << "Exec=" << desktop_exec_value({exe}) << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    out.close();
    if (!out)
        call.responder.reject("无法写入自启动项: " + path->string());
    else
        call.responder.resolve();
    return true;
}

}  // namespace qm
