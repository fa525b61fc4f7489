/*
 * Runs a function on a new POSIX thread inside catch_panic, either detached or joined. ThreadStart
 * carries the body and records whether it ended without a panic. A detached start lives on the
 * heap and the thread frees it. A joined one lives on the caller's stack and is read after the
 * join.
 */
#include "framework/threads.h"

#include <pthread.h>

#include "framework/panic.h"

namespace qm {
namespace {

struct ThreadStart {
    std::function<void()> body;
    bool detached = false;
    bool ok = true;
};

void* thread_main(void* arg) {
    auto* start = static_cast<ThreadStart*>(arg);
    start->ok = catch_panic(start->body);
    // A joined start is still read by its caller after the join, so only a detached one is freed
    // here.
    if (start->detached) delete start;
    return nullptr;
}

Result<pthread_t> start_thread(ThreadStart* start, std::size_t stack_size) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A stack size of zero keeps the default size.
    if (stack_size) pthread_attr_setstacksize(&attr, stack_size);
    if (start->detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t tid;
    const int rc = pthread_create(&tid, &attr, thread_main, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));
    return tid;
}

}  // namespace

Status spawn_thread(std::function<void()> body, std::size_t stack_size) {
    auto* start = new ThreadStart{std::move(body), true};
    if (auto tid = start_thread(start, stack_size); !tid) {
        // pthread_create failed, so thread_main never ran and never freed the start.
        delete start;
        return std::unexpected(tid.error());
    }
    return {};
}

Result<bool> run_on_thread_and_join(const std::function<void()>& body, std::size_t stack_size) {
    ThreadStart start{body};
    auto tid = start_thread(&start, stack_size);
    if (!tid) return std::unexpected(tid.error());
    pthread_join(*tid, nullptr);
    // The thread wrote ok before it ended, and pthread_join makes that write visible here.
    return start.ok;
}

}  // namespace qm
