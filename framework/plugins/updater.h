#pragma once
// The updater facility: the release manifest at the configured endpoint, the version compare
// with the running version, the download, the minisign check against the compiled-in public
// key and the quiet installer. Nothing downloaded runs unless its signature verifies.
//
// Manifest (JSON): {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url",
// "signature"}}} or "url"/"signature" at the top level. The signature is the Base64 text of
// the installer's .minisig file; the public key the Base64 text of a minisign public-key file.
// On Linux the installer is an executable, started as "<file> --quiet" (argument vector, no
// shell).
//
// Every transfer is bounded: a time-out for connecting, one between received bytes, one for
// the whole transfer, and a size cap. The installer is streamed into a folder of its own under
// TMPDIR, verified from that file and run from it; a refused or partial file is removed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/plugin.h"

namespace qm {

struct AppContext;

inline constexpr std::string_view kUpdaterTarget = "linux-x86_64";
inline constexpr const char* kInstallerQuietFlag = "--quiet";

// Pure: verifies a minisign signature (both lines, the key id, the global signature over the
// trusted comment) over `data`. Errors are display texts.
Status verify_minisign(std::string_view pubkey_base64, std::string_view signature_base64,
                       std::span<const std::uint8_t> data);

// The same check over the whole content of the open file `fd`, read from disk in pieces
// (prehashed signatures) or mapped (legacy ones); the file is never copied into memory.
Status verify_minisign_file(std::string_view pubkey_base64, std::string_view signature_base64,
                            int fd);

struct TransferLimits {
    std::chrono::milliseconds connect;  // until the request has gone out
    std::chrono::milliseconds idle;     // between received bytes
    std::chrono::milliseconds overall;  // the whole transfer
    std::uint64_t max_bytes;            // the body, as announced or as received
};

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
    using OnChunk = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;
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
