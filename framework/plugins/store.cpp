/*
 * Keeps one JSON object per settings file in memory behind a single mutex, loaded from the file
 * when the Store is built. Each change moves a save deadline forward and wakes a worker thread,
 * which writes the whole object once that deadline passes unchanged. Every write, whether
 * automatic, from save() or at destruction, first puts the file mode back to 0600 when others can
 * read it. StorePlugin hands out one shared Store per file name in the data folder and releases
 * them at shutdown.
 */
#include "framework/plugins/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/fd.h"
#include "base/files.h"
#include "base/log.h"
#include "framework/app.h"

namespace qm {
namespace {

constexpr std::string_view kTarget = "framework::store";

// The file holds the session token: when someone made it readable to others, it becomes 0600
// again (a new one is created so, and a replacement keeps the mode of the file it replaces).
void keep_private(const std::filesystem::path& path) {
    // With O_NOFOLLOW a symlink at the path fails to open. O_NONBLOCK keeps a FIFO from blocking
    // the open, and the S_ISREG test then skips it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & 0077) == 0)
        return;
    if (::fchmod(fd.get(), 0600) != 0) {
        log::warn(kTarget, "{} is readable to others and stays so: {}", path.string(),
                  os_error_text(errno));
        return;
    }
    log::warn(kTarget, "{} was mode {:04o}; it is 0600 again", path.string(), st.st_mode & 07777);
}

}  // namespace

std::string serialize_store(const nlohmann::json& object) {
    if (object.empty()) return "{}";
    return object.dump(2);
}

Store::Store(std::filesystem::path path, std::chrono::milliseconds auto_save_delay)
    : path_(std::move(path)), delay_(auto_save_delay) {
    if (const int n = remove_stale_temporaries(path_); n > 0)
        log::warn(kTarget, "removed {} leftover temporary file(s) of {}", n, path_.string());
    keep_private(path_);
    std::ifstream in(path_, std::ios::binary);
    if (in) {
        std::stringstream buf;
        buf << in.rdbuf();
        // Parsing without exceptions turns malformed text into a discarded value that is not an
        // object, so a bad file ends in the warning instead of a throw.
        auto parsed = nlohmann::json::parse(buf.str(), nullptr, false);
        if (parsed.is_object())
            data_ = std::move(parsed);
        else
            log::warn(kTarget, "ignoring {}: not a JSON object", path_.string());
    }
    // The worker starts last, so it only ever sees a fully loaded data_ and set fields.
    worker_ = std::thread([this] { auto_save_loop(); });
}

Store::~Store() {
    {
        std::lock_guard lock(mutex_);
        // Setting the flag under the mutex means the worker cannot check it and then wait, missing
        // the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    // After the join no auto-save can run alongside the final write below.
    worker_.join();
    std::lock_guard lock(mutex_);
    if (deadline_) {
        deadline_.reset();
        (void)write_locked();
    }
}

std::optional<nlohmann::json> Store::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    // A copy is returned, so the caller keeps no reference into data_ once the lock is gone.
    return *it;
}

void Store::set(const std::string& key, nlohmann::json value) {
    {
        std::lock_guard lock(mutex_);
        data_[key] = std::move(value);
    }
    schedule_save();
}

bool Store::remove(const std::string& key) {
    bool removed;
    {
        std::lock_guard lock(mutex_);
        removed = data_.erase(key) > 0;
    }
    // Removing an absent key changes nothing and schedules no write.
    if (removed) schedule_save();
    return removed;
}

Status Store::save() {
    std::lock_guard lock(mutex_);
    // Clearing the deadline keeps the worker from writing the same content again later.
    deadline_.reset();
    return write_locked();
}

Status Store::write_locked() {
    keep_private(path_);
    return write_file_atomically(path_, serialize_store(data_));
}

void Store::schedule_save() {
    {
        std::lock_guard lock(mutex_);
        // For example, sets 50 ms apart with a 100 ms delay give one write, 100 ms after the last
        // set.
        deadline_ = std::chrono::steady_clock::now() + delay_;
    }
    wake_.notify_all();
}

void Store::auto_save_loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!deadline_) {
            wake_.wait(lock);
            continue;
        }
        // A set during the wait moves deadline_, and a save() resets it. Either way the comparison
        // below fails, and the loop waits again for the new deadline or for none.
        const auto due = *deadline_;
        if (wake_.wait_until(lock, due) == std::cv_status::timeout && deadline_ &&
            *deadline_ == due) {
            deadline_.reset();
            // The file is written with the mutex held, so get and set block until it ends.
            if (auto ok = write_locked(); !ok)
                log::warn(kTarget, "auto-save failed: {}", ok.error().message);
        }
    }
}

Status StorePlugin::init(App&) { return {}; }

void StorePlugin::shutdown(App&) {
    std::lock_guard lock(mutex_);
    stores_.clear();  // each store writes what is still pending
}

Result<std::shared_ptr<Store>> StorePlugin::store(App& app, const std::string& file_name) {
    auto dir = app.data_dir();
    if (!dir) return std::unexpected(dir.error());
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty slot, and the Store is built under the lock, so concurrent
    // callers naming the same file share one object.
    auto& slot = stores_[file_name];
    if (!slot) slot = std::make_shared<Store>(*dir / file_name);
    return slot;
}

}  // namespace qm
