#include "framework/engine_switches.h"

#include <vector>

namespace qm {
namespace {

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

bool has_word(const std::vector<std::string_view>& list, std::string_view word) {
    for (std::string_view w : list)
        if (w == word) return true;
    return false;
}

bool has_prefix(const std::vector<std::string_view>& list, std::string_view prefix) {
    for (std::string_view w : list)
        if (w.substr(0, prefix.size()) == prefix) return true;
    return false;
}

// V8's flags: those given already replace ours as a whole (the engine keeps the last
// `--js-flags`), so ours are left out then.
constexpr std::string_view kJsFlags = "--js-flags=";

}  // namespace

std::string engine_flags(std::string_view existing, bool sandbox_off) {
    const std::vector<std::string_view> given = words(existing);
    sandbox_off = sandbox_off || has_word(given, "--no-sandbox");
    std::string ours;
    auto add = [&](std::string_view flag) {
        if (has_word(given, flag)) return;
        if (!ours.empty()) ours += ' ';
        ours += flag;
    };
    add("--enable-low-end-device-mode");
    // That mode also tells V8 to optimise for size, which made the pages about a third slower
    // to show for a couple of MiB: the scripts keep V8's full optimisation. And V8 keeps where
    // each function's code came from in the source as it compiles it: otherwise the first log
    // line a function writes (every console message names its source line) parses that function
    // again, and sometimes its whole chunk, tens of milliseconds at start.
    if (!has_prefix(given, kJsFlags))
        add("--js-flags=--no-optimize-for-size,--no-enable-lazy-source-positions");
    if (sandbox_off) add("--no-zygote");
    if (ours.empty()) return std::string(existing);
    if (existing.empty()) return ours;
    return ours + ' ' + std::string(existing);
}

std::string engine_sandbox_text(std::string_view existing, bool sandbox_off) {
    if (sandbox_off)
        return std::string("the engine's sandbox is off: ") + kEngineNoSandboxVariable + " is set";
    if (has_word(words(existing), "--no-sandbox"))
        return std::string("the engine's sandbox is off: --no-sandbox is in ") +
               kEngineFlagsVariable;
    return "the engine's sandbox is on";
}

}  // namespace qm
