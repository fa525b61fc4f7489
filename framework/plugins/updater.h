#pragma once
// The updater facility: the release manifest at the configured endpoint, the version compare
// with the running version, the download, the minisign check against the compiled-in public
// key and the quiet installer. Nothing downloaded runs unless its signature verifies.
//
// Manifest (JSON): {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url",
// "signature"}}} or "url"/"signature" at the top level. The signature is the Base64 text of
// the installer's .minisig file; the public key the Base64 text of a minisign public-key file
// (checked in update/minisign).
// The signature's trusted comment names the release it was signed for
// ("program=quenmar version=6.2.0 platform=linux-x86_64 file=NAME", as packaging/sign-release
// writes it); an installer signed for another version or platform is refused, and so is any
// version that is not above the running one.
// On Linux the installer is a shell script (packaging/make-installer's), started as
// "/bin/sh /dev/fd/3 --quiet" with the verified file open as descriptor 3 (argument vector, no
// command line).
//
// Every transfer is bounded (update/transfer): a time-out for connecting, one between received
// bytes, one for the whole transfer, and a size cap. The installer is streamed into a folder of
// its own under TMPDIR and verified from that file; the folder is removed when the install
// fails and, once the installer holds the file open, before this process ends.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/plugin.h"
#include "framework/update/transfer.h"

class QObject;

namespace qm {

struct AppContext;

inline constexpr std::string_view kUpdaterTarget = "linux-x86_64";
inline constexpr std::string_view kReleaseProgram = "quenmar";
inline constexpr const char* kInstallerQuietFlag = "--quiet";
inline constexpr const char* kInstallerShell = "/bin/sh";

struct UpdaterLimits {
    TransferLimits manifest;
    TransferLimits installer;
};

// The limits in force. Test builds read QUENMAR_TEST_UPDATER_TIMEOUTS
// ("connect=MS,idle=MS,manifest=MS,installer=MS", any subset) over the real values.
UpdaterLimits updater_limits();

struct Update {
    std::string version;  // normalised, e.g. "6.2.0"
    std::string url;
    std::string signature;
};

// Any thread; every call blocks until its network work ends or one of its limits is hit.
// Built fresh for every use.
class Updater {
public:
    using OnChunk = TransferProgress;
    using OnFinished = std::function<void()>;

    // Fails on a configuration without endpoint.
    static Result<Updater> build(App& app);

    // The update when the manifest names a version above the running one, else none.
    Result<std::optional<Update>> check() const;

    // Downloads, verifies and starts the installer, then ends the process at once with exit
    // code 0: on success this never returns. Returns the failure otherwise.
    [[nodiscard]] Status download_and_install(const Update& update, const OnChunk& on_chunk,
                                              const OnFinished& on_finished) const;

private:
    Updater(App& app, std::string endpoint, std::string pubkey)
        : app_(&app),
          endpoint_(std::move(endpoint)),
          pubkey_(std::move(pubkey)),
          limits_(updater_limits()) {}
    App* app_;
    std::string endpoint_;
    std::string pubkey_;
    UpdaterLimits limits_;
};

// Update work runs on threads of its own, never on the shared task pool: a transfer that
// waits out its time-out must not hold a thread other tasks are queued for. Any thread.
// Fails once the application is quitting.
Status start_update_thread(std::function<void()> body);

// At quit: refuses new transfers, aborts those in flight and waits up to `grace` for the
// update threads to end. A thread still busy then (hashing a large file) is left to the
// process exit.
void stop_update_work(std::chrono::milliseconds grace);

// The per-user installer starts the new version with QUENMAR_INSTALL_MARKER naming a file,
// and keeps the previous version until that file exists: this process writes it once its
// window is shown and the window's page has loaded from the application origin. A version
// that does not get there in time is replaced by the previous one.
inline constexpr const char* kInstallMarkerVariable = "QUENMAR_INSTALL_MARKER";

// "check" and "download_and_install" of the web view are not offered: the workbench updates
// through the host's own commands.
class UpdaterPlugin : public Plugin {
public:
    UpdaterPlugin();
    ~UpdaterPlugin() override;
    std::string_view name() const override { return "updater"; }
    Status init(App&) override;
    void shutdown(App&) override;

private:
    std::unique_ptr<QObject> shown_marker_;
};

}  // namespace qm
