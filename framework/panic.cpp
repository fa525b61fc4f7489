#include "framework/panic.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qm {
namespace {

std::atomic<PanicHook> g_hook{nullptr};
thread_local bool t_in_hook = false;

void run_hook(const PanicInfo& info) {
    PanicHook hook = g_hook.load();
    if (!hook || t_in_hook) return;
    t_in_hook = true;
    hook(info);
    t_in_hook = false;
}

PanicInfo info_from(const std::exception_ptr& e) {
    PanicInfo info;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        info.message = ex.what();
    } catch (const std::string& s) {
        info.message = s;
    } catch (const char* s) {
        info.message = s ? s : "";
    } catch (...) {  // NOLINT(bugprone-empty-catch): not text, the hook prints its fallback
    }
    return info;
}

bool is_unwind(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const PanicUnwind&) {
        return true;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void on_terminate() {
    if (auto e = std::current_exception()) {
        if (!is_unwind(e)) run_hook(info_from(e));
    } else {
        run_hook(PanicInfo{"std::terminate called", std::nullopt});
    }
    _exit(101);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void on_fatal_signal(int sig) {
    // Best effort: the hook formats a line and appends it to a file. The signal is then
    // re-raised with its default action, so the exit status still tells what happened.
    static std::atomic<bool> once{false};
    if (!once.exchange(true)) {
        std::array<char, 64> msg{};
        std::snprintf(msg.data(), msg.size(), "fatal signal %d (%s)", sig, signal_name(sig));
        run_hook(PanicInfo{std::string(msg.data()), std::nullopt});
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void set_panic_hook(PanicHook hook) {
    g_hook.store(hook);
    std::set_terminate(on_terminate);
    struct sigaction sa{};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void panic(std::string message, std::source_location where) {
    run_hook(PanicInfo{std::move(message),
                       PanicLocation{where.file_name(), where.line(), where.column()}});
    throw PanicUnwind{};
}

void report_exception(const std::exception_ptr& e) {
    if (e && !is_unwind(e)) run_hook(info_from(e));
}

bool catch_panic(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (...) {
        report_exception(std::current_exception());
        return false;
    }
}

namespace {

struct ThreadStart {
    std::function<void()> body;
    bool detached = false;
    bool ok = true;
};

void* thread_main(void* arg) {
    auto* start = static_cast<ThreadStart*>(arg);
    start->ok = catch_panic(start->body);
    if (start->detached) delete start;
    return nullptr;
}

Result<pthread_t> start_thread(ThreadStart* start, std::size_t stack_size) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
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
    return start.ok;
}

}  // namespace qm
