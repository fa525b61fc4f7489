#pragma once
#include <chrono>
#include <string>

namespace qm {

// Local wall-clock time as "%Y-%m-%d %H:%M:%S%.3f" (three-digit milliseconds, no offset).
// Any thread.
std::string format_local_time(std::chrono::system_clock::time_point t);
inline std::string format_local_time_now() {
    return format_local_time(std::chrono::system_clock::now());
}

}  // namespace qm
