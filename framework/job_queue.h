#pragma once
// Jobs that run one at a time, in the order they were posted, on a thread of the queue's own.
// The thread starts with the first job and ends when nothing is left to do, so an idle queue
// holds no thread. A fatal error inside a job (framework/panic.h) ends only that job.
//
// post() may be called from any thread, a job of the queue's included (that job runs after the
// ones already waiting). Jobs still waiting when the queue goes run all the same: the thread
// keeps what it needs, and nothing waits for it. When no thread can be started, the jobs waiting
// are dropped with a warning under the queue's log target; what they hold (a call's responder)
// goes with them.

#include <functional>
#include <memory>
#include <string>

namespace qm {

class JobQueue {
public:
    explicit JobQueue(std::string log_target);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void post(std::function<void()> job);

private:
    struct Jobs;
    std::shared_ptr<Jobs> jobs_;
};

}  // namespace qm
