#include "platform/opener.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace qm::platform {

Status Opener::open_and_wait(const std::string& target, std::chrono::milliseconds within) {
    // Shared with the handler's end, which may come long after this call returned.
    struct Verdict {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Status> ended;
    };
    auto verdict = std::make_shared<Verdict>();
    if (auto started = open(target,
                            [verdict](Status ended) {
                                {
                                    const std::lock_guard lock(verdict->mutex);
                                    verdict->ended = std::move(ended);
                                }
                                verdict->changed.notify_all();
                            });
        !started)
        return started;
    std::unique_lock lock(verdict->mutex);
    verdict->changed.wait_for(lock, within, [&] { return verdict->ended.has_value(); });
    // Still running: handed over as far as anyone can tell.
    return verdict->ended.value_or(Status{});
}

}  // namespace qm::platform
