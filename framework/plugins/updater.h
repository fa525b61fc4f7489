#pragma once
// The updater facility: the release manifest at the configured endpoint, the version compare
// with the running version, the download, the minisign check against the compiled-in public
// key and the quiet installer. Nothing downloaded runs unless its signature verifies.
//
// Manifest (JSON): {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url",
// "signature"}}} or "url"/"signature" at the top level. The signature is the Base64 text of
// the installer's .minisig file; the public key the Base64 text of a minisign public-key file
// (checked in update/minisign).
// On Linux the installer is an executable, started as "<file> --quiet" (argument vector, no
// shell).
//
// Every transfer is bounded (update/transfer): a time-out for connecting, one between received
// bytes, one for the whole transfer, and a size cap. The installer is streamed into a folder of
// its own under TMPDIR, verified from that file and run from it; a refused or partial file is
// removed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/plugin.h"
#include "framework/update/transfer.h"

namespace qm {

struct AppContext;

inline constexpr std::string_view kUpdaterTarget = "linux-x86_64";
inline constexpr const char* kInstallerQuietFlag = "--quiet";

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

// "check" and "download_and_install" of the web view are not offered: the workbench updates
// through the host's own commands.
class UpdaterPlugin : public Plugin {
public:
    std::string_view name() const override { return "updater"; }
    void shutdown(App&) override;
};

}  // namespace qm
