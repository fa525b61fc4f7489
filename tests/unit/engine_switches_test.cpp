// The engine's switches composed with what the environment already gives it.

#include <gtest/gtest.h>

#include <string>

#include "framework/engine_switches.h"

namespace {

TEST(EngineFlags, OursGoInFrontOnceAndTheZygoteGoesOnlyWithoutTheSandbox) {
    // Our V8 flags, given as one switch: the engine takes only the last of two.
    const std::string v8 = "--js-flags=--no-optimize-for-size,--no-enable-lazy-source-positions";
    const std::string low_end = "--enable-low-end-device-mode";
    const struct {
        const char* existing;
        bool sandbox_off;
        std::string expected;
    } cases[] = {
        // With the sandbox the engine needs its zygote.
        {"", false, low_end + " " + v8},
        {"--disable-gpu", false, low_end + " " + v8 + " --disable-gpu"},
        // Without it, by the variable or by the engine's own switch.
        {"", true, low_end + " " + v8 + " --no-zygote"},
        {"--disable-gpu", true, low_end + " " + v8 + " --no-zygote --disable-gpu"},
        {"--no-sandbox", false, low_end + " " + v8 + " --no-zygote --no-sandbox"},
        // A switch already given is not given twice; a look-alike is another switch.
        {"--enable-low-end-device-mode", false, v8 + " --enable-low-end-device-mode"},
        {"--no-zygote --enable-low-end-device-mode", true,
         v8 + " --no-zygote --enable-low-end-device-mode"},
        {"--no-sandboxed-thing", false, low_end + " " + v8 + " --no-sandboxed-thing"},
        // V8 flags given already are kept whole: the engine would take only the last of two.
        {"--js-flags=--expose-gc", false, low_end + " --js-flags=--expose-gc"},
        {"--js-flags=--no-optimize-for-size", true,
         low_end + " --no-zygote --js-flags=--no-optimize-for-size"},
        // Spaces around the given switches are kept as they are.
        {"  --disable-gpu  ", true, low_end + " " + v8 + " --no-zygote   --disable-gpu  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.existing +
                     "' sandbox_off=" + (c.sandbox_off ? "yes" : "no"));
        EXPECT_EQ(qm::engine_flags(c.existing, c.sandbox_off), c.expected);
    }
}

}  // namespace
