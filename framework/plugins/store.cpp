#include "framework/plugins/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "framework/app.h"
#include "framework/log.h"

namespace qm {
namespace {

constexpr std::string_view kTarget = "framework::store";

std::string io_error(const std::string& what, const std::filesystem::path& path, int err) {
    return what + " " + path.string() + ": " + os_error_text(err);
}

}  // namespace

std::string serialize_store(const nlohmann::json& object) {
    if (object.empty()) return "{}";
    return object.dump(2);
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(io_error("无法创建目录", path.parent_path(), ec.value()));
    std::string tmpl = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail(io_error("无法写入", path, errno));
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ::unlink(tmpl.c_str());
            return fail(io_error("无法写入", path, err));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return fail(io_error("无法写入", path, err));
    }
    // Keep the mode an existing file had; a new file is private to the user.
    struct stat st {};
    ::chmod(tmpl.c_str(), ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600);
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return fail(io_error("无法写入", path, err));
    }
    if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Store::Store(std::filesystem::path path, std::chrono::milliseconds auto_save_delay)
    : path_(std::move(path)), delay_(auto_save_delay) {
    std::ifstream in(path_, std::ios::binary);
    if (in) {
        std::stringstream buf;
        buf << in.rdbuf();
        auto parsed = nlohmann::json::parse(buf.str(), nullptr, false);
        if (parsed.is_object())
            data_ = std::move(parsed);
        else
            log::warn(kTarget, "ignoring {}: not a JSON object", path_.string());
    }
    worker_ = std::thread([this] { auto_save_loop(); });
}

Store::~Store() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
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
    if (removed) schedule_save();
    return removed;
}

Status Store::save() {
    std::lock_guard lock(mutex_);
    deadline_.reset();
    return write_locked();
}

Status Store::write_locked() { return write_file_atomically(path_, serialize_store(data_)); }

void Store::schedule_save() {
    {
        std::lock_guard lock(mutex_);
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
        const auto due = *deadline_;
        if (wake_.wait_until(lock, due) == std::cv_status::timeout && deadline_ && *deadline_ == due) {
            deadline_.reset();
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
    auto& slot = stores_[file_name];
    if (!slot) slot = std::make_shared<Store>(*dir / file_name);
    return slot;
}

}  // namespace qm
