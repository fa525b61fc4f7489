/*
 * Implements the logger. A process-wide Logger holds the installed Config behind a shared mutex:
 * init replaces it under an exclusive lock, while enabled and write read it under shared locks so
 * threads can log at the same time. write filters the record, escapes its line breaks, formats it
 * with the configured formatter and hands the line to the sink or to standard error. Nothing is
 * logged before init.
 */
#include "base/log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace qm::log {
namespace {

// Case does not matter: "WARN" and "Warn" both give Warn. Any other word gives no level.
std::optional<Level> parse_level(std::string_view s) {
    std::string lower(s);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "off") return Level::Off;
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "quenmar::tray" matches itself and "quenmar::tray::menu", but not "quenmar::trayicon".
bool target_matches(std::string_view directive, std::string_view target) {
    if (!target.starts_with(directive)) return false;
    return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

struct Logger {
    std::shared_mutex mutex;
    Config config;
    // Stays false until init runs, so enabled returns false and write drops every record before
    // then.
    bool installed = false;
};

Logger& logger() {
    static auto* l = new Logger;  // never destroyed: threads may log during exit
    return *l;
}

}  // namespace

void write_stderr(std::string_view text) {
    // One write per line keeps lines from different threads whole.
    const char* p = text.data();
    size_t left = text.size();
    // After a partial write, the loop continues from the first byte not yet written.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) return;  // a lost line is all that happens
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
        case Level::Off: break;
    }
    return "OFF";
}

Filter Filter::parse(std::string_view spec, std::vector<std::string>* problems) {
    Filter f;
    bool have_default = false;
    size_t start = 0;
    // The <= visits the part after a trailing comma as well; setting start to spec.size() + 1 ends
    // the loop.
    while (start <= spec.size()) {
        size_t comma = spec.find(',', start);
        std::string_view part = trim(spec.substr(
            start, comma == std::string_view::npos ? spec.size() - start : comma - start));
        start = comma == std::string_view::npos ? spec.size() + 1 : comma + 1;
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            // A bare level becomes a default. Any other bare word becomes a target at Trace, so
            // "quenmar::tray" logs everything for that target.
            if (auto level = parse_level(part)) {
                f.directives_.push_back({"", *level});
                have_default = true;
            } else {
                f.directives_.push_back({std::string(part), Level::Trace});
            }
            continue;
        }
        std::string_view target = trim(part.substr(0, eq));
        std::string_view level_text = trim(part.substr(eq + 1));
        auto level = parse_level(level_text);
        // Parts such as "=debug" or "x=loud" are reported as written and skipped.
        if (target.empty() || !level) {
            if (problems) problems->emplace_back(part);
            continue;
        }
        f.directives_.push_back({std::string(target), *level});
    }
    if (!have_default) {
        // A spec naming only targets leaves everything else at the default level.
        const Level fallback = f.directives_.empty() ? Level::Info : Level::Off;
        // The fallback goes to the front, so any later default of the same (empty) length wins
        // over it in enabled.
        f.directives_.insert(f.directives_.begin(), Directive{"", fallback});
    }
    return f;
}

bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        if (d.target.empty() ? true : target_matches(d.target, target)) {
            // With >=, the later of two equally long matches wins: "warn,info" acts as info.
            if (!best || d.target.size() >= best->target.size()) best = &d;
        }
    }
    // Off is never enabled. Because levels rise from Error (1) to Trace (5), a best directive of
    // Warn enables Error and Warn only.
    return best && level != Level::Off && static_cast<int>(level) <= static_cast<int>(best->level);
}

// The most verbose level any directive allows, or Off when there are no directives.
Level Filter::max_level() const {
    Level max = Level::Off;
    for (const auto& d : directives_)
        if (static_cast<int>(d.level) > static_cast<int>(max)) max = d.level;
    return max;
}

Config config_from_env(Formatter formatter) {
    Config c;
    c.formatter = std::move(formatter);
    const char* spec = std::getenv(kFilterEnv);
    // When the variable is unset or empty, the Config default filter "info" stays.
    if (spec && *spec) {
        std::vector<std::string> problems;
        c.filter = Filter::parse(spec, &problems);
        for (const auto& p : problems)
            write_stderr(fmt::format("warning: invalid logging directive '{}' in {}, ignoring it\n",
                                     p, kFilterEnv));
    }
    if (const char* style = std::getenv(kStyleEnv)) {
        c.style = style;
        // The value is stored even when this warning is written.
        if (!c.style.empty() && c.style != "auto" && c.style != "always" && c.style != "never")
            write_stderr(fmt::format("warning: invalid log style '{}' in {}, ignoring it\n",
                                     c.style, kStyleEnv));
    }
    return c;
}

void init(Config config) {
    auto& l = logger();
    // The exclusive lock waits for every write in progress to finish before the Config changes.
    std::unique_lock lock(l.mutex);
    l.config = std::move(config);
    l.installed = true;
}

bool enabled(Level level, std::string_view target) {
    auto& l = logger();
    std::shared_lock lock(l.mutex);
    return l.installed && l.config.filter.enabled(level, target);
}

std::string escape_line_breaks(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void write(Level level, std::string_view target, std::string_view message) {
    auto& l = logger();
    // The shared lock is held through formatting and the sink, so init cannot swap the Config out
    // from under a line.
    std::shared_lock lock(l.mutex);
    if (!l.installed || !l.config.filter.enabled(level, target)) return;
    const std::string clean = escape_line_breaks(message);
    std::string line;
    // A missing formatter, or one that returns false, drops the record without a trace.
    if (!l.config.formatter || !l.config.formatter(line, Record{level, target, clean})) return;
    // The sink runs under the shared lock; it must not call init, which would wait on that same
    // lock.
    if (l.config.sink)
        l.config.sink(line);
    else
        write_stderr(line);
}

}  // namespace qm::log
