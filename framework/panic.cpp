/*
 * Sets up crash reporting: set_panic_hook stores the hook and installs a terminate handler and
 * fatal-signal handlers, and set_fatal_signal_log opens the log's folder ahead of time. Exceptions
 * reach the hook through catch_panic, report_exception or on_terminate. panic runs the hook itself
 * and then throws PanicUnwind, which the others recognise and do not report again. Fatal signals
 * bypass the hook: they write a prepared line with a timestamp to stderr and the log file, then
 * re-raise.
 */
#include "framework/panic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace qm {
namespace {

std::atomic<PanicHook> g_hook{nullptr};
// Prevents recursion: a hook that panics or terminates on its own thread does not run the hook a
// second time.
thread_local bool t_in_hook = false;

void run_hook(const PanicInfo& info) {
    PanicHook hook = g_hook.load();
    if (!hook || t_in_hook) return;
    t_in_hook = true;
    hook(info);
    t_in_hook = false;
}

// Only std::exception, std::string and const char* give a message; any other type leaves it empty.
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
        // A PanicUnwind was already reported by panic, so it only exits. _exit skips destructors
        // and atexit handlers.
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

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the fatal-signal handler needs, prepared outside it: a crash may come from inside
// the allocator or with a library lock held, so the handler only fills in digits and writes.
struct SignalLog {
    int folder = -1;  // the panic log's folder, opened at start
    std::array<char, 256> file{};
    long utc_offset = 0;  // seconds, taken at start
    // " [PANIC] fatal signal 11 (SIGSEGV) at unknown\n" per signal, after the time.
    std::array<std::array<char, 64>, kFatalSignals.size()> tails{};
};
SignalLog g_signal_log;

// Writes exactly width digits, right to left and zero padded: 7 with width 2 gives "07", and 12345
// with width 4 keeps only "2345".
void put_digits(char*& p, long value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    p += width;
}

// "[YYYY-MM-DD HH:MM:SS.mmm]" of the local time, from clock_gettime and integer arithmetic.
char* put_time(char* p) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The offset was taken once, in set_panic_hook, because localtime is not async-signal-safe.
    const long long t = static_cast<long long>(now.tv_sec) + g_signal_log.utc_offset;
    long long days = t / 86400;
    long long secs = t % 86400;
    // Division truncates toward zero, so times before the epoch move the remainder into the
    // previous day. t = -1 gives days 0 and secs -1, corrected to days -1 and secs 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long day = static_cast<long>(doy - (153 * mp + 2) / 5 + 1);
    const long month = static_cast<long>(mp < 10 ? mp + 3 : mp - 9);
    const long year = static_cast<long>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    *p++ = '[';
    put_digits(p, year, 4);
    *p++ = '-';
    put_digits(p, month, 2);
    *p++ = '-';
    put_digits(p, day, 2);
    *p++ = ' ';
    put_digits(p, static_cast<long>(secs / 3600), 2);
    *p++ = ':';
    put_digits(p, static_cast<long>(secs / 60 % 60), 2);
    *p++ = ':';
    put_digits(p, static_cast<long>(secs % 60), 2);
    *p++ = '.';
    // Milliseconds from nanoseconds: 987654321 gives 987.
    put_digits(p, now.tv_nsec / 1000000, 3);
    *p++ = ']';
    return p;
}

void write_all_signal_safe(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // A failed or zero write ends the loop; whatever was not written is lost.
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The temporary folder is shared: a file someone else put there under the log's name is theirs
// to read, so nothing goes into it. Async-signal-safe.
void append_and_close(int fd, const char* p, std::size_t size) {
    if (fd < 0) return;
    struct stat st{};
    // Writes only into a regular file owned by the effective user. O_NOFOLLOW at open already
    // refuses a final symlink.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        write_all_signal_safe(fd, p, size);
    ::close(fd);
}

void on_fatal_signal(int sig) {
    // Async-signal-safe only: no allocation, no formatting library, no stdio. The signal is
    // then re-raised with its default action, so the exit status still tells what happened.
    static std::atomic<bool> once{false};
    // Only the first fatal signal writes a line, even when handling it raises another.
    if (!once.exchange(true)) {
        std::size_t index = 0;
        while (index < kFatalSignals.size() && kFatalSignals[index] != sig) ++index;
        if (index < kFatalSignals.size()) {
            // 128 bytes hold the 25-character time and a tail of at most 64.
            std::array<char, 128> line{};
            char* p = put_time(line.data());
            const char* tail = g_signal_log.tails[index].data();
            while (*tail) *p++ = *tail++;
            const auto size = static_cast<std::size_t>(p - line.data());
            write_all_signal_safe(STDERR_FILENO, line.data(), size);
            // The file is opened relative to the folder descriptor, so no path is built inside the
            // handler.
            if (g_signal_log.folder >= 0 && g_signal_log.file[0]) {
                const int fd =
                    ::openat(g_signal_log.folder, g_signal_log.file.data(),
                             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
                append_and_close(fd, line.data(), size);
            }
        }
    }
    signal(sig, SIG_DFL);
    // The default action is in place again, so this raise ends the process by the signal itself.
    raise(sig);
}

}  // namespace

void set_panic_hook(PanicHook hook) {
    g_hook.store(hook);
    std::set_terminate(on_terminate);
    struct sigaction sa{};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND gives a second fault inside the handler the default action. SA_NODEFER lets the
    // closing raise be delivered at once.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        // The tails are formatted here, where snprintf is allowed, so the handler only copies
        // them.
        std::snprintf(g_signal_log.tails[i].data(), g_signal_log.tails[i].size(),
                      " [PANIC] fatal signal %d (%s) at unknown\n", kFatalSignals[i],
                      signal_name(kFatalSignals[i]));
        sigaction(kFatalSignals[i], &sa, nullptr);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If localtime_r fails, the offset stays 0 and the times are UTC.
    if (localtime_r(&now, &local)) g_signal_log.utc_offset = local.tm_gmtoff;
}

void set_fatal_signal_log(const std::string& path) {
    // Any earlier folder is closed first, so a second call replaces the target. An empty path, or
    // one without a slash, turns file logging off.
    if (g_signal_log.folder >= 0) ::close(g_signal_log.folder);
    g_signal_log.folder = -1;
    g_signal_log.file[0] = 0;
    const auto slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) return;
    const std::string file = path.substr(slash + 1);
    // A file directly under the root keeps "/" as its folder.
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    // A name of 256 characters or more does not fit with its terminator and turns the log off.
    if (file.empty() || file.size() >= g_signal_log.file.size()) return;
    // If the folder cannot be opened, folder stays -1 and the handler skips the file.
    g_signal_log.folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::memcpy(g_signal_log.file.data(), file.c_str(), file.size() + 1);
}

void append_panic_log(const std::string& path, std::string_view line) {
    // The file is opened for each line and closed again; an empty path writes nothing.
    if (path.empty()) return;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    append_and_close(fd, line.data(), line.size());
}

void panic(std::string message, std::source_location where) {
    run_hook(PanicInfo{std::move(message),
                       PanicLocation{where.file_name(), where.line(), where.column()}});
    // The throw after the hook makes callers unwind, and is_unwind tells the catchers it was
    // already reported.
    throw PanicUnwind{};
}

void report_exception(const std::exception_ptr& e) {
    if (e && !is_unwind(e)) run_hook(info_from(e));
}

// Returns false for any exception, PanicUnwind included, after reporting all except PanicUnwind.
bool catch_panic(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (...) {
        report_exception(std::current_exception());
        return false;
    }
}

}  // namespace qm
