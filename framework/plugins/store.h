#pragma once
// The settings-store facility: JSON key-value files in the application's data folder.
// A store is one JSON object held in memory; a change is saved 100 ms after it happens (the wait
// restarts with each change); save() writes at once and cancels a pending auto-save. Writes go to
// a temporary file that is renamed over the old one, so an interrupted save never leaves a
// truncated file. Any thread.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/plugin.h"

namespace qm {

class Store {
public:
    // Reads the file when it exists; a missing, unreadable or non-object file gives an empty
    // store (never an error).
    explicit Store(std::filesystem::path path,
                   std::chrono::milliseconds auto_save_delay = std::chrono::milliseconds(100));
    ~Store();  // writes a pending change
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::optional<nlohmann::json> get(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    bool remove(const std::string& key);
    // Writes the whole object now. The error text names the file and the system's error.
    Status save();

    const std::filesystem::path& path() const { return path_; }

private:
    void schedule_save();
    void auto_save_loop();
    Status write_locked();

    std::filesystem::path path_;
    std::chrono::milliseconds delay_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    nlohmann::json data_ = nlohmann::json::object();
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool stopping_ = false;
    std::thread worker_;
};

// Pretty-printed with two spaces per level; "{}" for an empty object.
std::string serialize_store(const nlohmann::json& object);

class StorePlugin : public Plugin {
public:
    std::string_view name() const override { return "store"; }
    Status init(App& app) override;
    void shutdown(App& app) override;

    // The store of `file_name` in the data folder; the same object for every call.
    Result<std::shared_ptr<Store>> store(App& app, const std::string& file_name);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Store>> stores_;
};

}  // namespace qm
