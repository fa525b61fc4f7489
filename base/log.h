#pragma once
// The logging facade and its console logger. One record is one line on standard error; the
// line layout is decided by the formatter handed to init_logger. Any thread.

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;  // already free of line breaks
};

// Writes one whole line (with its line feed) into `out`; false reports a formatting failure.
using Formatter = std::function<bool(std::string& out, const Record& record)>;
// Receives each formatted line; the default writes it to standard error in one write.
using Sink = std::function<void(std::string_view line)>;

// Per-target levels, parsed from a text such as "info", "warn,quenmar::tray=debug" or "off".
// A directive without '=' is a level (the default) or a target (which then logs everything).
// The longest matching target wins; a target matches itself and its "::" children.
class Filter {
public:
    static Filter parse(std::string_view spec, std::vector<std::string>* problems = nullptr);
    bool enabled(Level level, std::string_view target) const;
    Level max_level() const;

private:
    struct Directive {
        std::string target;  // empty: default
        Level level;
    };
    std::vector<Directive> directives_;
};

struct Config {
    Filter filter = Filter::parse("info");
    std::string style;  // accepted and kept; the line format has no colours
    Formatter formatter;
    Sink sink;  // empty: standard error
};

// Names of the environment variables read by config_from_env.
inline constexpr const char* kFilterEnv = "QUENMAR_LOG";
inline constexpr const char* kStyleEnv = "QUENMAR_LOG_STYLE";

// Filter and style from the environment (filter default "info"). Parts that cannot be
// parsed are reported on standard error and ignored.
Config config_from_env(Formatter formatter);

void init(Config config);
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

// Writes `text` to standard error as it is, past the logger and its filter (the panic line).
// Any thread; one write per call keeps it whole among other threads' lines.
void write_stderr(std::string_view text);

// "\n" and "\r" inside a message become the two-character escapes, so a record stays one line.
std::string escape_line_breaks(std::string_view message);

template <class... Args>
void emit(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (!enabled(level, target)) return;
    write(level, target, fmt::format(f, std::forward<Args>(args)...));
}

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(Level::Error, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(Level::Warn, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(Level::Info, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(Level::Debug, target, f, std::forward<Args>(args)...);
}

}  // namespace qm::log
