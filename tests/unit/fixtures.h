#pragma once
// Shared helpers of the host unit tests: private temporary folders, scoped environment
// variables, a capturing logger, a small application context and a headless host wired the way
// run_host wires the real one.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/log.h"
#include "framework/app.h"
#include "framework/app_context.h"
#include "framework/panic.h"
#include "framework/plugins/autostart.h"
#include "framework/plugins/dialog.h"
#include "framework/plugins/event.h"
#include "framework/plugins/http.h"
#include "framework/plugins/process.h"
#include "framework/plugins/store.h"
#include "framework/plugins/updater.h"
#include "framework/plugins/window.h"
#include "framework/threads.h"
#include "platform/data_protection.h"
#include "src/app_state.h"
#include "src/commands/table.h"
#include "src/startup.h"

namespace qmtest {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

inline void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> list_dir(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder per test, removed with everything in it (permissions restored first).
class TempDir {
public:
    TempDir() {
        // Always under /tmp: tests point TMPDIR at odd places.
        std::string tmpl = "/tmp/quenmar-unit-XXXXXX";
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& p) const { return path_ / p; }

private:
    fs::path path_;
};

// Sets (or unsets, with nullopt) one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Installs the process logger with the host's line formatter and keeps every line it writes.
// On destruction logging is switched off again, so no test writes to another test's capture.
class LogCapture {
public:
    explicit LogCapture(std::string_view filter = "info")
        : LogCapture(qm::log::Filter::parse(filter)) {}
    explicit LogCapture(qm::log::Filter filter) : state_(std::make_shared<State>()) {
        qm::log::Config config;
        config.filter = std::move(filter);
        config.formatter = quenmar::format_log_record;
        config.sink = [state = state_](std::string_view line) {
            std::lock_guard lock(state->mutex);
            state->lines.emplace_back(line);
        };
        qm::log::init(std::move(config));
    }
    ~LogCapture() {
        qm::log::Config off;
        off.filter = qm::log::Filter::parse("off");
        qm::log::init(std::move(off));
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(state_->mutex);
        return state_->lines;
    }
    // Lines whose text contains `needle`.
    std::vector<std::string> matching(std::string_view needle) const {
        std::vector<std::string> out;
        for (auto& l : lines())
            if (l.find(needle) != std::string::npos) out.push_back(l);
        return out;
    }
    void clear() {
        std::lock_guard lock(state_->mutex);
        state_->lines.clear();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<State> state_;
};

// Brotli-compresses `bytes` into storage that lives as long as the process (EmbeddedAsset only
// points at its bytes, like the compiled-in tables do).
inline qm::EmbeddedAsset embed(std::string_view bytes) {
    static std::mutex mutex;
    static std::deque<std::vector<std::uint8_t>> blobs;
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    size_t size = out.size();
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               out.data()))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    std::lock_guard lock(mutex);
    blobs.push_back(std::move(out));
    return {blobs.back().data(), blobs.back().size()};
}

inline constexpr std::string_view kIndexPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quenmar</title></head>"
    "<body><div id=\"app\"></div></body></html>";

inline qm::EmbeddedAssets index_only_assets() {
    qm::EmbeddedAssets assets;
    assets.files.emplace("/index.html", embed(kIndexPage));
    return assets;
}

inline constexpr const char* kIdentifier = "com.vellumark.quenmar";

// The shape of config/app.json.in, trimmed to what the host reads.
inline json small_config(std::string_view version = "6.1.68") {
    return json{
        {"productName", "Quenmar"},
        {"version", version},
        {"identifier", kIdentifier},
        {"build", {{"devUrl", "http://localhost:1420"}, {"frontendDist", "../dist"}}},
        {"app",
         {{"scheme", "quenmar"},
          {"windows", json::array({{{"label", "main"}, {"width", 1280}, {"height", 800}}})},
          {"security", {{"csp", "default-src 'self'; script-src 'self'"}}}}},
        {"plugins",
         {{"updater",
           {{"endpoints", {"http://127.0.0.1:8787/updates/latest.json"}},
            {"pubkey", ""},
            {"windows", {{"installMode", "quiet"}}}}}}},
        {"permissions",
         {{"windows", {"main"}},
          {"local", true},
          {"commands", {{"event", {"listen", "unlisten"}}, {"window", {"title"}}}},
          {"httpScope", {"http://127.0.0.1:8787/**"}}}},
    };
}

inline qm::AppContext small_context(std::string_view version = "6.1.68") {
    return qm::build_app_context(small_config(version).dump(), index_only_assets(), {});
}

// The configuration document this build generated (config/app.json.in filled in by cmake).
inline std::string real_config_json() {
    const std::string text = read_file(QUENMAR_APP_JSON);
    if (text.empty()) ADD_FAILURE() << "cannot read " << QUENMAR_APP_JSON;
    return text;
}

inline qm::AppContext real_context() {
    return qm::build_app_context(real_config_json(), index_only_assets(), {});
}

struct Outcome {
    bool settled = false;
    bool ok = false;
    json payload;
};

inline std::string describe(const Outcome& o) {
    if (!o.settled) return "<unsettled>";
    return (o.ok ? "resolved " : "rejected ") + o.payload.dump();
}

// The host as run_host builds it (same plugins in the same order, same state, same command
// dispatcher), without windows or an event loop. The token key lives in a key file inside
// `key_dir`, so no Secret Service is asked.
class HeadlessHost {
public:
    HeadlessHost(qm::AppContext context, const fs::path& key_dir) {
        builder_ = std::make_unique<qm::Builder>();
        quenmar::configure_host(*builder_);
        auto protection = std::make_shared<quenmar::TokenProtection>();
        protection->set(qm::platform::make_key_file_protection(key_dir));
        builder_->manage(protection);  // replaces the Secret Service one
        app_ = &builder_->build_headless(std::move(context));
    }

    qm::App& app() { return *app_; }

    // Waits up to `limit` for a call that answers from another thread (the store's commands).
    Outcome call(std::string command, json args = json::object(), std::string window = "main",
                 bool is_local = true, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        struct Shared {
            std::mutex mutex;
            std::condition_variable settled;
            Outcome outcome;
        };
        auto result = std::make_shared<Shared>();
        qm::Invocation call;
        call.command = command;
        call.args = std::move(args);
        call.window = std::move(window);
        call.is_local = is_local;
        call.responder = qm::Responder(command, [result](bool ok, json payload) {
            std::lock_guard lock(result->mutex);
            result->outcome = {true, ok, std::move(payload)};
            result->settled.notify_all();
        });
        app_->dispatch(std::move(call));
        std::unique_lock lock(result->mutex);
        result->settled.wait_for(lock, limit, [&] { return result->outcome.settled; });
        return result->outcome;
    }

private:
    std::unique_ptr<qm::Builder> builder_;
    qm::App* app_ = nullptr;
};

// Polls `done` every few milliseconds until it holds or `limit` passes.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace qmtest
