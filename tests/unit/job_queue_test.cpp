// The job queue: one job at a time in the order posted, a failing job ends only itself, a job
// may post another, and jobs still waiting when the queue goes run all the same.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/job_queue.h"
#include "framework/panic.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// What the jobs did, in the order they did it. Notifies under the lock, so the test may destroy
// it as soon as the wait returns.
class Record {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    // The entries once there are `count` of them, or what there is after ten seconds.
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entries_.size() >= count; });
        return entries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

TEST(JobQueue, RunsOneJobAtATimeInTheOrderEachPosterPostedThem) {
    constexpr int kPosters = 4;
    constexpr int kEach = 50;
    Record record;
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    qm::JobQueue queue("test");
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                queue.post([&, p, i] {
                    if (inside.exchange(true)) ++overlaps;
                    std::this_thread::yield();
                    inside = false;
                    // Last: once the test has seen every entry, nothing of it is touched.
                    record.add(std::to_string(p) + ":" + std::to_string(i));
                });
        });
    }
    for (auto& t : posters) t.join();
    const std::vector<std::string> ran = record.wait_for(kPosters * kEach);
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kPosters * kEach));
    EXPECT_EQ(overlaps.load(), 0);
    for (int p = 0; p < kPosters; ++p) {
        SCOPED_TRACE(p);
        std::vector<std::string> own, expected;
        for (const auto& entry : ran)
            if (entry.starts_with(std::to_string(p) + ":")) own.push_back(entry);
        for (int i = 0; i < kEach; ++i)
            expected.push_back(std::to_string(p) + ":" + std::to_string(i));
        EXPECT_THAT(own, ElementsAreArray(expected));
    }
}

TEST(JobQueue, AFailingJobEndsOnlyItselfAndTheNextOneRuns) {
    const struct {
        const char* name;
        std::function<void()> fail;
    } cases[] = {
        {"exception", [] { throw std::runtime_error("store file is locked"); }},
        {"not text", [] { throw 7; }},
        {"panic", [] { qm::panic("token key lost"); }},
    };
    qm::JobQueue queue("test");
    Record record;
    for (const auto& c : cases) {
        queue.post(c.fail);
        queue.post([&record, name = std::string(c.name)] { record.add("after " + name); });
    }
    EXPECT_THAT(record.wait_for(3),
                ElementsAre("after exception", "after not text", "after panic"));
}

TEST(JobQueue, AJobPostedByAJobRunsAfterThoseWaitingAndAnIdleQueueStartsAgain) {
    qm::JobQueue queue("test");
    Record record;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    queue.post([&, opened] {
        opened.wait();  // until "second" waits
        record.add("first");
        queue.post([&] { record.add("posted by first"); });
    });
    queue.post([&] { record.add("second"); });
    gate.set_value();
    EXPECT_THAT(record.wait_for(3), ElementsAre("first", "second", "posted by first"));
    // Nothing is left: the thread ends. A later job starts another.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.post([&] { record.add("later"); });
    EXPECT_THAT(record.wait_for(4), ElementsAre("first", "second", "posted by first", "later"));
}

TEST(JobQueue, JobsWaitingWhenTheQueueGoesStillRunInOrder) {
    Record record;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::optional<qm::JobQueue> queue(std::in_place, "test");
    queue->post([&, opened] {
        opened.wait();
        record.add("held");
    });
    for (const char* name : {"a", "b", "c"}) queue->post([&, name] { record.add(name); });
    queue.reset();
    gate.set_value();
    EXPECT_THAT(record.wait_for(4), ElementsAre("held", "a", "b", "c"));
}

}  // namespace
