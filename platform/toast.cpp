#include "platform/toast.h"

namespace qm::platform {

void ToastChannel::send(ToastResponse response) {
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        response_ = response;
        done_ = true;
    }
    cv_.notify_all();
}

void ToastChannel::close() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    cv_.notify_all();
}

std::optional<ToastResponse> ToastChannel::receive() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
    return response_;
}

}  // namespace qm::platform
