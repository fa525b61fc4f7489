/*
 * A one-shot handoff for a toast's response. Whichever of send or close comes first sets done_
 * under the mutex, wakes receive() through cv_, and takes out any handler stored by on_response.
 * Any later send or close returns at once.
 */
#include "platform/toast.h"

namespace qm::platform {

void ToastChannel::send(ToastResponse response, std::string activation_token) {
    std::function<void(std::optional<ToastResponse>)> handler;
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        response_ = response;
        activation_token_ = std::move(activation_token);
        done_ = true;
        // The handler is moved out under the lock and run after it is released, so it may call
        // back into this channel without deadlocking on mutex_.
        handler = std::move(handler_);
    }
    cv_.notify_all();
    if (handler) handler(response);
}

void ToastChannel::close() {
    std::function<void(std::optional<ToastResponse>)> handler;
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
        handler = std::move(handler_);
    }
    cv_.notify_all();
    if (handler) handler(std::nullopt);
}

void ToastChannel::on_response(std::function<void(std::optional<ToastResponse>)> handler) {
    std::optional<ToastResponse> response;
    {
        std::lock_guard lock(mutex_);
        // Before the response exists the handler is only stored. A second registration replaces
        // the first.
        if (!done_) {
            handler_ = std::move(handler);
            return;
        }
        response = response_;
    }
    handler(response);
}

std::string ToastChannel::activation_token() {
    std::lock_guard lock(mutex_);
    return activation_token_;
}

std::optional<ToastResponse> ToastChannel::receive() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups. After close() response_ stays empty, so the waiter
    // gets none.
    cv_.wait(lock, [this] { return done_; });
    return response_;
}

}  // namespace qm::platform
