/*
 * Registers the AppUserModelID that toasts go out under: a current-user registry key with the
 * display name, the icon path and a ShowInSettings flag of 1, then the identifier set on the
 * process itself. The one-argument overload supplies the real registry, the launcher path from the
 * install layout and a process identity chosen by whether the program is installed.
 * is_dev_build_dir tells a development build by the directory it runs from.
 */
#include "src/notif_reg.h"

#include <QCoreApplication>

#include <filesystem>

#include "base/install_layout.h"
#include "base/log.h"

namespace quenmar {
namespace {

constexpr std::string_view kTarget = "quenmar::notif_reg";
constexpr const char* kDisplayName = "Quenmar";

}  // namespace

std::optional<std::string> executable_path_text() {
    // Without the application object the path cannot be asked for, so the answer is none.
    if (!QCoreApplication::instance()) return std::nullopt;
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

qm::Status register_aumid(qm::platform::Registry& registry, qm::platform::ProcessIdentity& identity,
                          const std::string& app_id, const std::optional<std::string>& exe_path) {
    const std::string icon_uri = exe_path.value_or("");
    const std::string key_path = kAumidKeyPrefix + app_id;
    auto key = registry.create_key(key_path);
    // Without the key nothing is written and the process identifier is left unset.
    if (!key) return qm::fail("创建 AUMID 注册表键失败: " + key.error().message);
    // A value that cannot be written does not stop the registration.
    (void)(*key)->set_value("DisplayName", qm::platform::reg_sz(kDisplayName));
    (void)(*key)->set_value("IconUri", qm::platform::reg_sz(icon_uri));
    (void)(*key)->set_value("ShowInSettings", qm::platform::reg_dword(1));
    (void)(*key)->close();
    const std::uint32_t hr = identity.set_app_id(app_id, kDisplayName, icon_uri);
    // The high bit of an HRESULT marks failure, so any success code passes.
    if (hr & 0x80000000u)
        return qm::fail("SetCurrentProcessExplicitAppUserModelID 失败, HRESULT=" +
                        qm::hresult_text(hr));
    qm::log::info(kTarget, "[notif_reg] AUMID 自注册完成: {}", app_id);
    return {};
}

qm::Status register_aumid(const std::string& app_id) {
    auto registry = qm::platform::make_user_registry(app_id);
    const auto exe = executable_path_text();
    // An installed program is named by what starts it (the per-user installer's link survives
    // an update, a version folder does not), and its desktop entry was installed with it.
    std::optional<std::string> named = exe;
    bool installed = false;
    if (exe) {
        // Once the path is known, the layout's launcher replaces it whether installed or not; with
        // no path, named stays none.
        const auto layout = qm::install_layout(*exe);
        installed = layout.installed;
        named = layout.launcher.string();
    }
    auto identity = qm::platform::make_process_identity(installed);
    return register_aumid(*registry, *identity, app_id, named);
}

bool is_dev_build_dir(const std::optional<std::string>& exe_path) {
    if (!exe_path) return true;
    const std::filesystem::path path(*exe_path);
    if (!path.has_parent_path()) return true;
    const std::string dir = path.parent_path().string();
    // Both separators are checked, so a parent directory of C:\app\target\release matches the
    // fourth ending.
    for (const char* end : {"target/debug", "target\\debug", "target/release", "target\\release"})
        if (dir.ends_with(end)) return true;
    return false;
}

bool is_dev_build_dir() { return is_dev_build_dir(executable_path_text()); }

}  // namespace quenmar
