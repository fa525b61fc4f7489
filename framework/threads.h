#pragma once
// The host's threads and its lock. A thread started here is a fatal-error edge: a fatal error
// inside it (framework/panic.h) is reported through the panic hook and ends that thread only.

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

#include "base/result.h"

namespace qm {

// Starts a detached thread whose fatal errors end only that thread. stack_size 0 keeps the
// default. Fails with the system's error text when the thread cannot be created.
Status spawn_thread(std::function<void()> body, std::size_t stack_size = 0);

// Runs `body` on a new thread with the given stack size and waits for it. The result is false
// when `body` hit a fatal error (already reported).
Result<bool> run_on_thread_and_join(const std::function<void()>& body, std::size_t stack_size);

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

// A mutex that remembers a fatal error that happened while it was held: once an exception has
// left a guard's scope, every later lock() fails with kPoisonedLockText.
template <class T>
class Poisonable {
public:
    explicit Poisonable(T value = T{}) : value_(std::move(value)) {}

    class Guard {
    public:
        Guard(Poisonable& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&&) = default;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

    private:
        Poisonable* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Result<Guard> lock() {
        Guard g(*this);
        if (poisoned_) return fail(kPoisonedLockText);
        return Result<Guard>(std::in_place, std::move(g));
    }

    bool poisoned() const { return poisoned_; }

private:
    std::mutex mutex_;
    T value_;
    std::atomic<bool> poisoned_{false};
};

}  // namespace qm
