/*
 * JobQueue forwards each post to a shared Jobs. push appends under the mutex and starts a drain
 * thread only when none is running. The thread pops one job at a time and clears running under the
 * same lock when it finds the list empty. So a job pushed in between is either taken by that loop
 * or starts a new thread.
 */
#include "framework/job_queue.h"

#include <deque>
#include <mutex>
#include <utility>

#include "base/log.h"
#include "framework/panic.h"
#include "framework/threads.h"

namespace qm {

// What the queue and its thread share; the thread holds it, so it outlives the queue.
struct JobQueue::Jobs {
    explicit Jobs(std::string target) : log_target(std::move(target)) {}

    void push(const std::shared_ptr<Jobs>& self, std::function<void()> job) {
        std::unique_lock lock(mutex);
        waiting.push_back(std::move(job));
        if (running) return;
        running = true;
        lock.unlock();
        // The thread holds the shared pointer, keeping Jobs alive after the queue is gone.
        auto started = spawn_thread([self] { self->drain(); });
        if (started) return;
        log::warn(log_target, "failed to spawn thread: {}", started.error().message);
        std::deque<std::function<void()>> dropped;  // destroyed after the lock is let go
        lock.lock();
        dropped.swap(waiting);
        running = false;
        lock.unlock();
    }

    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex);
                if (waiting.empty()) {
                    running = false;
                    return;
                }
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            // catch_panic keeps one failing job from ending the loop, so the later jobs still run.
            catch_panic(job);
        }
    }

    const std::string log_target;
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool running = false;
};

JobQueue::JobQueue(std::string log_target) : jobs_(std::make_shared<Jobs>(std::move(log_target))) {}

JobQueue::~JobQueue() = default;

void JobQueue::post(std::function<void()> job) { jobs_->push(jobs_, std::move(job)); }

}  // namespace qm
