/*
 * Formats a system-clock time as local date and time with milliseconds, taking the calendar fields
 * from localtime_r.
 */
#include "base/local_time.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace qm {

std::string format_local_time(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto since = t.time_since_epoch();
    auto secs = duration_cast<seconds>(since);
    auto millis = duration_cast<milliseconds>(since - secs).count();
    // duration_cast truncates toward zero, so -1500 ms gives secs -1 and millis -500, which
    // becomes secs -2 and millis 500.
    if (millis < 0) {  // times before the epoch: borrow from the seconds
        millis += 1000;
        secs -= seconds(1);
    }
    const auto tt = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    localtime_r(&tt, &tm);
    std::array<char, 40> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(millis));
    return buf.data();
}

}  // namespace qm
